// Rows of numbers as CSV text in the shortest decimal form that reads back as
// the same double (what a spreadsheet or numpy expects).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quorvane::simulation {

class DecimalCsvWriter {
 public:
  DecimalCsvWriter(std::ostream& stream, const std::vector<std::string>& columns);
  void write_row(const double* values);  // one per column
  std::size_t columns() const { return column_count_; }

 private:
  std::ostream& stream_;
  std::size_t column_count_;
  std::string line_;
};

}  // namespace quorvane::simulation
