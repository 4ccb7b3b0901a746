// The running maximum of the recorders, inline: std::fmax is a libm call per
// use. Same result as std::fmax(peak, value) for a peak that is never NaN: a
// NaN value leaves the peak as it is.
#pragma once

namespace quorvane::simulation {

inline void raise_peak(double& peak, double value) {
  if (value > peak) peak = value;
}

}  // namespace quorvane::simulation
