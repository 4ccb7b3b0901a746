#include "pwm_resolution.h"

#include <cmath>

namespace quorvane::simulation {

PwmResolution pwm_resolution(double fsw, double dt, double vdc, double bin_width) {
  PwmResolution r;
  // In doubles, as the library truncates: no conversion that a far ratio could overflow.
  r.counts_per_half_carrier = std::floor(std::trunc((1.0 / fsw) / dt) / 2.0);
  if (!(r.counts_per_half_carrier >= 1.0) || !std::isfinite(r.counts_per_half_carrier)) return r;
  r.volts_per_count = 2.0 * vdc / r.counts_per_half_carrier;
  const double rms = r.volts_per_count / std::sqrt(12.0);  // of a uniform rounding [V]
  r.bridge_noise_per_bin = std::sqrt(2.0) * rms * std::sqrt(bin_width / (0.5 * fsw));
  return r;
}

}  // namespace quorvane::simulation
