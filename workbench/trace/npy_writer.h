// Streams a table of doubles into a NumPy .npy file (format 1.0) as a
// structured array with one named float64 field per column, so a plot script
// maps it (np.load(mmap_mode="r")) instead of parsing text. The row count in
// the header is filled in by finish().
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quorvane::trace {

class NpyWriter {
 public:
  // Throws TraceError if the file cannot be created.
  NpyWriter(const std::string& path, const std::vector<std::string>& columns);
  void write_row(const double* values) { write_rows(values, 1); }  // one value per column
  void write_rows(const double* values, std::size_t rows) {        // row after row
    stream_.write(reinterpret_cast<const char*>(values),
                  static_cast<std::streamsize>(rows * column_count_ * sizeof(double)));
    rows_ += static_cast<std::int64_t>(rows);
  }
  // Writes the row count into the header and closes; throws TraceError if anything could not be written.
  void finish();
  std::int64_t rows() const { return rows_; }

 private:
  std::string header(std::int64_t rows) const;  // padded to header_bytes_ once that is known
  std::string path_;
  std::vector<std::string> columns_;
  std::size_t column_count_;
  std::size_t header_bytes_ = 0;
  std::ofstream stream_;
  std::int64_t rows_ = 0;
};

}  // namespace quorvane::trace
