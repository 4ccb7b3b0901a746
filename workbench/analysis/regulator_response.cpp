/*
 * Evaluates the table's discrete transfer function on the unit circle and recovers each section's
 * resonant frequency from its a coefficient.
 */
#include "regulator_response.h"

#include <cmath>

#include "angles.h"

namespace quorvane::analysis {

std::complex<double> predicted_regulator_response(double frequency, const RegulatorTable& table,
                                                  double control_period) {
  const std::complex<double> z1 = std::polar(1.0, -kTwoPi * frequency * control_period);  // z^-1
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> response = table.proportional_gain;
  for (std::size_t i = 0; i < table.section_count; ++i) {
    const ResonantCoefficients& section = table.sections[i];
    response += (section.b * z1 + section.minus_b * z2) / (1.0 - section.a * z1 + z2);
  }
  return response;
}

std::vector<double> resonant_frequencies(const RegulatorTable& table, double control_period) {
  std::vector<double> frequencies;
  for (std::size_t i = 0; i < table.section_count; ++i) {
    // acos needs a within -2 to 2 and returns 0 to pi, so results span 0 to half the control rate;
    // a = 0 at T = 100 us gives 2500 Hz.
    frequencies.push_back(std::acos(table.sections[i].a / 2.0) / (kTwoPi * control_period));
  }
  return frequencies;
}

}  // namespace quorvane::analysis
