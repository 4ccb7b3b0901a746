#include "row_formatter.h"

#include <cstring>

namespace quorvane::trace {

RowFormatter::RowFormatter(std::size_t columns, NumberForm form) : form_(form), last_(columns) {}

char* RowFormatter::format(const double* values, char* out) {
  for (std::size_t i = 0; i < last_.size(); ++i) {
    if (i > 0) *out++ = ',';
    LastValue& last = last_[i];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    if (last.length == 0 || bits != last.bits) {
      char* const end =
          form_ == NumberForm::hex ? write_double(last.text, values[i]) : write_double_decimal(last.text, values[i]);
      last.length = static_cast<unsigned char>(end - last.text);
      last.bits = bits;
    }
    std::memcpy(out, last.text, last.length);
    out += last.length;
  }
  *out++ = '\n';
  return out;
}

}  // namespace quorvane::trace
