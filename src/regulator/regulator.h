// Proportional plus multi-resonant voltage regulator (harmonics 1 to 11 of 50 Hz).
#pragma once

#include <array>
#include <cstddef>

#include "quorvane/resonant_coefficients.h"

namespace quorvane {

// Signals are per unit; the suffix k is the current computation, km1 and km2
// one and two computations (carrier periods) back.

// One resonant section's output history; its coefficients are a row of the table.
struct ResonantSection {
  double umi_k = 0.0;
  double umi_km1 = 0.0;
  double umi_km2 = 0.0;
};

// umi_k from the error history, then the section's own history shift. The
// 0.0 * ek term is kept: it turns a non-finite error into NaN.
inline double run_resonant_section(ResonantSection& s, const ResonantCoefficients& c, double ek, double ekm1,
                                   double ekm2) {
  s.umi_k = (((0.0 * ek + c.b * ekm1) + c.minus_b * ekm2) + c.a * s.umi_km1) - s.umi_km2;
  s.umi_km2 = s.umi_km1;
  s.umi_km1 = s.umi_k;
  return s.umi_k;
}

struct RegulatorState {
  double ek = 0.0;   // rd - vo
  double upk = 0.0;  // proportional term
  double ekm1 = 0.0;
  double ekm2 = 0.0;
  // sections[i] is umi_hk of the table's row i; rows past the table's count stay unused.
  std::array<ResonantSection, kMaxResonantSections> sections = {};
  double uk = 0.0;  // the voltage command
};

static_assert(kResonantSections[0].harmonic == 1, "the first section is the fundamental");

// umi_1k, the output of the fundamental section (the table's first row).
inline double fundamental_output(const RegulatorState& r) { return r.sections[0].umi_k; }

// One computation from the reference rd and the sampled output vo [pu] with
// the gain and rows of `table`; sets uk and shifts the histories. No limit, no
// anti-windup: a NaN stays in the history.
void update_regulator(RegulatorState& regulator, const RegulatorTable& table, double rd, double vo);

// The same with the library's own table.
inline void update_regulator(RegulatorState& regulator, double rd, double vo) {
  update_regulator(regulator, kLibraryTable, rd, vo);
}

}  // namespace quorvane
