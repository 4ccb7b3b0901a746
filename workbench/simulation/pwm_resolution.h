// The PWM's resolution at a host step: the host step is the timer's tick, so
// the carrier counts 0 .. top .. 0 over (1 / fsw) / dt calls, and each compare
// register moves in whole counts. One count of the modulation moves both legs'
// registers, so the bridge's mean voltage over a carrier period moves in steps
// of 2 vdc / top. That rounding is a broadband noise on the output.
#pragma once

namespace quorvane::simulation {

struct PwmResolution {
  double counts_per_half_carrier = 0.0;  // top: the library's trunc((1 / fsw) / dt) / 2
  double volts_per_count = 0.0;          // of the bridge's mean voltage, at the DC link [V]
  // The rounding as white noise (uniform, one value per carrier period),
  // spread over 0 .. fsw / 2, in one bin of the analysis window, at the
  // bridge, before the filter [V peak per bin].
  double bridge_noise_per_bin = 0.0;
};

PwmResolution pwm_resolution(double fsw, double dt, double vdc, double bin_width);  // [Hz, s, V, Hz]

}  // namespace quorvane::simulation
