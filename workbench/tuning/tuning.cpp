/*
 * Computes regulator coefficients from a tuning's gains and frequencies, and keeps them in tables
 * whose row pointer must follow the vector that owns the rows.
 */
#include "tuning.h"

#include <cmath>

#include "angles.h"

namespace quorvane::tuning {
namespace {

double round_to_12_decimals(double x) { return std::round(x * 1e12) / 1e12; }

}  // namespace

Tuning library_tuning() {
  Tuning tuning;
  tuning.proportional_gain = kProportionalGain;
  // The sections on the library table's harmonics, by the gain rule its header gives.
  for (const ResonantCoefficients& row : kResonantSections) {
    tuning.sections.push_back({row.harmonic, row.harmonic == 1 ? 400.0 : 20.0});
  }
  tuning.fundamental = 50.0;
  tuning.control_period = kControlPeriod;
  return tuning;
}

std::vector<ResonantCoefficients> resonant_coefficients(const Tuning& tuning) {
  std::vector<ResonantCoefficients> rows;
  const double omega = kTwoPi * tuning.fundamental;  // [rad/s]
  for (const ResonantGain& section : tuning.sections) {
    const double h = section.harmonic;
    // Needs a nonzero harmonic and fundamental, as it divides by h * omega. For h 1, gain 400, 50
    // Hz and 100 us the angle is 0.0314159, which gives b about 0.039993 and a about 1.999013.
    const double b = round_to_12_decimals(section.gain * std::sin(h * omega * tuning.control_period) / (h * omega));
    rows.push_back({section.harmonic, b, -b, round_to_12_decimals(2.0 * std::cos(h * omega * tuning.control_period))});
  }
  return rows;
}

// `rows_` is declared before `table_` and so is initialised first; the table takes its pointer
// from it.
ComputedTable::ComputedTable(const Tuning& tuning)
    : rows_(resonant_coefficients(tuning)), table_{tuning.proportional_gain, rows_.data(), rows_.size()} {}

// A default copy would leave the new table pointing into the other object's rows.
ComputedTable::ComputedTable(const ComputedTable& other)
    : rows_(other.rows_), table_{other.table_.proportional_gain, rows_.data(), rows_.size()} {}

ComputedTable& ComputedTable::operator=(const ComputedTable& other) {
  rows_ = other.rows_;
  // Pointed at `rows_` again, since the assignment above may have moved its storage.
  table_ = {other.table_.proportional_gain, rows_.data(), rows_.size()};
  return *this;
}

}  // namespace quorvane::tuning
