/*
 * Formats rows while avoiding repeated number conversion through two caches. Each column remembers
 * its last value's bits and text, so an unchanged value is only copied. A changed value goes
 * through format_into, which takes small whole numbers from a shared table and converts the rest.
 * Both caches hold text in the one form given at construction.
 */
#include "row_formatter.h"

#include <cmath>
#include <cstring>

namespace quorvane::trace {

RowFormatter::RowFormatter(std::size_t columns, NumberForm form)
    : form_(form), last_(columns), small_(2 * kSmallIntegers) {}

void RowFormatter::format_into(LastValue& last, double value, std::uint64_t bits) {
  last.bits = bits;
  // In range before the conversion (NaN is not); -0 has a text of its own.
  if (value >= -kSmallIntegers && value < kSmallIntegers && !(value == 0.0 && std::signbit(value))) {
    const int whole = static_cast<int>(value);
    if (static_cast<double>(whole) == value) {
      // Shifts the range to start at 0: -512 goes to 0, -3 to 509 and 511 to 1023.
      const int place = whole + kSmallIntegers;  // 0 .. 2 kSmallIntegers - 1
      SmallText& small = small_[static_cast<std::size_t>(place)];
      if (small.length == 0) {
        // Formatted in a full-size buffer first, because the writers assume kMaxDoubleChars of
        // room and a small slot has only 16.
        char text[kMaxDoubleChars];
        char* const end = form_ == NumberForm::hex ? write_double(text, value) : write_double_decimal(text, value);
        small.length = static_cast<unsigned char>(end - text);
        std::memcpy(small.text, text, small.length);
      }
      std::memcpy(last.text, small.text, sizeof small.text);
      last.length = small.length;
      return;
    }
  }
  char* const end = form_ == NumberForm::hex ? write_double(last.text, value) : write_double_decimal(last.text, value);
  last.length = static_cast<unsigned char>(end - last.text);
}

char* RowFormatter::format(const double* values, char* out) {
  for (std::size_t i = 0; i < last_.size(); ++i) {
    if (i > 0) *out++ = ',';
    LastValue& last = last_[i];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    // Comparing bits tells -0 from 0 and lets a repeated NaN match. The length test is needed for
    // a first value of 0.0, whose bits equal the initial ones.
    if (last.length == 0 || bits != last.bits) format_into(last, values[i], bits);
    // The whole slot, a fixed-size copy: the row's room (max_row_bytes) has a slot for every value.
    std::memcpy(out, last.text, sizeof last.text);
    // Only the real length counts; the next separator overwrites the rest of the copied slot.
    out += last.length;
  }
  *out++ = '\n';
  return out;
}

}  // namespace quorvane::trace
