/*
 * Builds each line in one reused string and hands it to the stream whole; the header written by
 * the constructor fixes how many values write_row reads.
 */
#include "decimal_csv.h"

#include <charconv>

namespace quorvane::simulation {

DecimalCsvWriter::DecimalCsvWriter(std::ostream& stream, const std::vector<std::string>& columns)
    : stream_(stream), column_count_(columns.size()) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line_ += ',';
    line_ += columns[i];
  }
  line_ += '\n';
  stream_ << line_;
}

void DecimalCsvWriter::write_row(const double* values) {
  line_.clear();
  char text[32];
  for (std::size_t i = 0; i < column_count_; ++i) {
    if (i > 0) line_ += ',';
    // to_chars ignores the locale, so the decimal mark is a point everywhere.
    const auto result = std::to_chars(text, text + sizeof text, values[i]);
    line_.append(text, result.ptr);
  }
  line_ += '\n';
  stream_ << line_;
}

}  // namespace quorvane::simulation
