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
  // Writes the row (one value per column, "," between, "\n" after) at `out`,
  // which has max_row_bytes() of room (written beyond the row's end: slots
  // are copied whole); returns the row's end.
  char* format(const double* values, char* out);

 private:
  NumberForm form_;
  // Per column, the last value's bits and text: a value that holds from row
  // to row (a gate, the DC link, an output between computations) is copied,
  // not formatted again.
  struct LastValue {
    std::uint64_t bits = 0;
    unsigned char length = 0;  // 0: none yet
    char text[kMaxDoubleChars] = {};
  };
  std::vector<LastValue> last_;
  // The text of the whole numbers -kSmallIntegers .. kSmallIntegers - 1 (a
  // controller's counters and flags, the gates, the bridge at +-vdc),
  // formatted once each, when first met, by the same function.
  static constexpr int kSmallIntegers = 512;
  struct SmallText {
    unsigned char length = 0;  // 0: not met yet
    char text[16] = {};        // the longest, "-0x1.ffp+8" (hexadecimal), is 10
  };
  std::vector<SmallText> small_;
  // Formats `value` into `last` (its bits are `bits`).
  void format_into(LastValue& last, double value, std::uint64_t bits);
};

}  // namespace quorvane::trace
