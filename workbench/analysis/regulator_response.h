// The regulator's frequency response as its coefficient table predicts it:
// C(z) = Kp + sum over the sections of b (z^-1 - z^-2) / (1 - a z^-1 + z^-2),
// evaluated at z = exp(i 2 pi f T) for the control period T.
#pragma once

#include <complex>
#include <vector>

namespace quorvane::analysis {

constexpr double kControlPeriod = 100e-6;  // one computation per 10 kHz carrier period [s]

// From the error (or, with the measurement at 0, from rd) to uk, both per unit.
std::complex<double> predicted_regulator_response(double frequency, double control_period = kControlPeriod);

// Frequencies [Hz] of the sections' poles, from a = 2 cos(2 pi f T): where the gain is unbounded.
std::vector<double> resonant_frequencies(double control_period = kControlPeriod);

}  // namespace quorvane::analysis
