// One CSV row of numbers as text, into the caller's buffer, without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "number_format.h"

namespace quorvane::trace {

class RowFormatter {
 public:
  RowFormatter(std::size_t columns, NumberForm form);
  std::size_t columns() const { return last_.size(); }
  std::size_t max_row_bytes() const { return last_.size() * (kMaxDoubleChars + 1) + 1; }  // "\n" included
  // Writes the row (one value per column, "," between, "\n" after) at `out`; returns its end.
  char* format(const double* values, char* out);

 private:
  NumberForm form_;
  // Per column, the last value's bits and text: a value that holds from row
  // to row (a gate, the DC link, an output between computations) is copied,
  // not formatted again.
  struct LastValue {
    std::uint64_t bits = 0;
    unsigned char length = 0;  // 0: none yet
    char text[kMaxDoubleChars];
  };
  std::vector<LastValue> last_;
};

}  // namespace quorvane::trace
