// The regulator's frequency response as its coefficient table predicts it:
// C(z) = Kp + sum over the sections of b (z^-1 - z^-2) / (1 - a z^-1 + z^-2),
// evaluated at z = exp(i 2 pi f T) for the control period T.
#pragma once

#include <complex>
#include <vector>

#include "quorvane/resonant_coefficients.h"

namespace quorvane::analysis {

// From the error (or, with the measurement at 0, from rd) to uk, both per unit.
std::complex<double> predicted_regulator_response(double frequency, const RegulatorTable& table = kLibraryTable,
                                                  double control_period = quorvane::kControlPeriod);

// Frequencies [Hz] of the sections' poles, from a = 2 cos(2 pi f T): where the gain is unbounded.
std::vector<double> resonant_frequencies(const RegulatorTable& table = kLibraryTable,
                                         double control_period = quorvane::kControlPeriod);

}  // namespace quorvane::analysis
