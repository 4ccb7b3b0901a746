// Reading and writing numeric CSV traces: a header of column names, then one
// row of numbers per host step.
#pragma once

#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "row_formatter.h"

namespace quorvane::trace {

// A fault in a trace file; the message names the file, line and column.
class TraceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Streams the rows of a numeric CSV file, so memory does not grow with its length.
class CsvReader {
 public:
  explicit CsvReader(const std::string& path);  // throws TraceError

  const std::string& path() const { return path_; }
  const std::vector<std::string>& columns() const { return columns_; }

  // Index of the named column; throws TraceError if it is missing or repeated.
  std::size_t column_index(const std::string& name) const;
  bool has_column(const std::string& name) const;

  // From now on only these columns must hold numbers; the others may hold any
  // text (labels, notes) and read as NaN. By default every column is a number.
  void read_only(const std::vector<std::size_t>& columns);

  // Reads the next row into values (one per column); false at the end of the file.
  bool next_row(std::vector<double>& values);  // throws TraceError
  // Line number of the row last read [1-based].
  std::size_t line_number() const { return line_number_; }

  // Longest line read [bytes]: a longer one is an error, found without reading further.
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

 private:
  // The next line into `line` (without its "\n"); false at the end of the file.
  bool read_line(std::string& line, std::size_t number);
  [[noreturn]] void fail(std::size_t column, const std::string& message) const;

  std::string path_;
  std::ifstream stream_;
  std::vector<std::string> columns_;
  std::vector<bool> numeric_;  // per column; empty: all
  std::size_t line_number_ = 0;
  std::string line_;
};

// The header line: the column names, "," between.
void write_header(std::ostream& stream, const std::vector<std::string>& columns);

// Writes a numeric CSV file, one row of numbers per call.
class CsvWriter {
 public:
  CsvWriter(std::ostream& stream, const std::vector<std::string>& columns, NumberForm form = NumberForm::hex);
  void write_row(const double* values);  // one value per column

 private:
  std::ostream& stream_;
  RowFormatter formatter_;
  std::vector<char> line_;  // room for a row of the longest values
};

}  // namespace quorvane::trace
