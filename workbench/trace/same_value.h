// The controller's bit contract for one value: the same bits, or both NaN.
// A NaN's sign and payload depend on the platform and on the compiler's
// operand order, and a trace's "nan" keeps neither.
#pragma once

#include <cmath>
#include <cstring>

namespace quorvane::trace {

inline bool same_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace quorvane::trace
