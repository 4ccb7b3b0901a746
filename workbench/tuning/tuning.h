// A tuning of the proportional plus multi-resonant regulator, and the
// coefficient table it gives by the rule the library's fixed table follows.
#pragma once

#include <vector>

#include "quorvane/resonant_coefficients.h"

namespace quorvane::tuning {

// One resonant section K s / (s^2 + (h w)^2), w = 2 pi fundamental.
struct ResonantGain {
  int harmonic = 1;   // h, a multiple of the fundamental
  double gain = 0.0;  // K [1/s]
};

struct Tuning {
  double proportional_gain = kProportionalGain;
  std::vector<ResonantGain> sections;      // in the order their outputs are summed
  double fundamental = 50.0;               // [Hz]
  double control_period = kControlPeriod;  // T, one computation per carrier period [s]
};

// What the library's table was computed from: Kp -0.2, K 400 at h 1 and 20 at
// the table's other harmonics, 50 Hz, 100 us.
Tuning library_tuning();

// The zero-order-hold discretisation of each section at T: a = 2 cos(h w T),
// b = K sin(h w T) / (h w), each rounded to 12 decimal places (as the library's
// table is), and -b.
std::vector<ResonantCoefficients> resonant_coefficients(const Tuning& tuning);

// A tuning's table, held with the rows it points into.
class ComputedTable {
 public:
  explicit ComputedTable(const Tuning& tuning);
  ComputedTable(const ComputedTable& other);
  ComputedTable& operator=(const ComputedTable& other);
  const RegulatorTable& table() const { return table_; }
  const std::vector<ResonantCoefficients>& rows() const { return rows_; }

 private:
  std::vector<ResonantCoefficients> rows_;
  RegulatorTable table_;
};

}  // namespace quorvane::tuning
