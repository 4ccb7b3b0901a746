/*
 * Sums a proportional term and the resonant sections' outputs into uk, keeping two past errors in
 * the state between calls.
 */
#include "regulator/regulator.h"

#include "quorvane_pu.h"

namespace quorvane {

static_assert(kControlPeriod == QUORVANE_PU_CONTROL_PERIOD, "the tuning's period is the published one");

void update_regulator(RegulatorState& r, const RegulatorTable& table, double rd, double vo) {
  r.ek = rd - vo;
  r.upk = r.ek * table.proportional_gain;

  // uk = upk + umi_1k + umi_3k + ... + umi_11k, summed left to right.
  double uk = r.upk;
  for (std::size_t i = 0; i < table.section_count; ++i) {
    uk = uk + run_resonant_section(r.sections[i], table.sections[i], r.ek, r.ekm1, r.ekm2);
  }
  r.uk = uk;

  // Shifted after the loop so every section sees the same history, ekm2 first or it would copy the
  // new error.
  r.ekm2 = r.ekm1;
  r.ekm1 = r.ek;
}

}  // namespace quorvane
