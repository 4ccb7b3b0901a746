// The waveform rows a run's page draws, kept as they are written into
// waveforms.csv (or .npy), so that the page is made from memory rather than
// by reading the file back. The same doubles the file holds: its text is
// each value's shortest exact form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "background_csv_writer.h"
#include "folder_table.h"

namespace quorvane::workbench {

class HeldWaveformRows : public trace::RowReader {
 public:
  // Most rows held (16 MB of the page's columns, five times a default run's):
  // past it nothing is held, and the page reads the file.
  static constexpr std::size_t kMaxRows = 250'000;

  // `row_columns`: the rows' columns in order; `kept`: those held (the others
  // are passed over); `expected_rows`: room made for them at once.
  HeldWaveformRows(const std::vector<std::string>& row_columns, const std::vector<std::string>& kept,
                   const std::string& file, std::size_t expected_rows = 0, std::size_t max_rows = kMaxRows);
  void read_rows(const double* values, std::size_t rows) override;
  // Every row's kept columns, once the rows are finished; null when there were more than max_rows.
  const report::Table* table() const { return overflowed_ ? nullptr : &table_; }

 private:
  std::size_t width_;
  std::vector<std::size_t> from_;  // for each held column, its place in a row
  std::size_t max_rows_;
  bool overflowed_ = false;
  report::Table table_;
};

}  // namespace quorvane::workbench
