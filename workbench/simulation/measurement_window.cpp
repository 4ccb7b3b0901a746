#include "measurement_window.h"

#include <cmath>

namespace quorvane::simulation {

int standard_window_cycles(double fundamental) {
  const double cycles = std::round(kMeasurementWindowSpan * fundamental);
  // Clamped before the conversion: a fundamental far out of range would overflow it.
  if (!(cycles >= 1.0)) return 1;
  return cycles < kMaxWindowCycles ? static_cast<int>(cycles) : kMaxWindowCycles;
}

}  // namespace quorvane::simulation
