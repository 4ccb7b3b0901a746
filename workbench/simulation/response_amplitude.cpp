/*
 * Reduces a regulator table to its smallest non-zero gain magnitude, which sets the lowest usable
 * test tone in volts.
 */
#include "response_amplitude.h"

#include <cfloat>
#include <cmath>

#include "quorvane_pu.h"

namespace quorvane::simulation {

double smallest_measurable_amplitude(const RegulatorTable& table) {
  double smallest = std::fabs(table.proportional_gain);
  for (std::size_t i = 0; i < table.section_count; ++i) {
    const double b = std::fabs(table.sections[i].b);
    // A zero Kp gives way to the first non-zero b; zero coefficients are skipped, since they would
    // make the divisor below zero.
    if (b > 0.0 && (!(smallest > 0.0) || b < smallest)) smallest = b;
  }
  if (!(smallest > 0.0) || smallest > 1.0) smallest = 1.0;  // a coefficient above 1 only raises the tone
  // Halving the smallest coefficient doubles this floor.
  return QUORVANE_PU_VOLTAGE_BASE * DBL_MIN / (DBL_EPSILON * smallest);
}

}  // namespace quorvane::simulation
