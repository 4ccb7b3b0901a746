// The smallest reference amplitude the regulator's response can be measured
// at: below it the tone, once scaled to per unit and through the table's
// smallest coefficient, loses precision into subnormal numbers (1e-320 V reads
// 43.9 dB off the model), so the measurement would not be one of the regulator.
#pragma once

#include "quorvane/resonant_coefficients.h"

namespace quorvane::simulation {

// [V]: Vbase DBL_MIN / (DBL_EPSILON c), c the smallest non-zero coefficient
// magnitude of `table` (Kp, b): the tone's every bit, through every product, stays normal.
double smallest_measurable_amplitude(const RegulatorTable& table);

}  // namespace quorvane::simulation
