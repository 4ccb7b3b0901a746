// Proportional plus multi-resonant voltage regulator (harmonics 1 to 11 of 50 Hz).
#pragma once

namespace quorvane {

// All values per unit; k is the current computation, km1 and km2 one and two back.
struct RegulatorState {
  double ek = 0.0;
  double upk = 0.0;
  double ekm1 = 0.0;
  double ekm2 = 0.0;

  double umi_1k = 0.0, umi_1km1 = 0.0, umi_1km2 = 0.0;
  double umi_3k = 0.0, umi_3km1 = 0.0, umi_3km2 = 0.0;
  double umi_5k = 0.0, umi_5km1 = 0.0, umi_5km2 = 0.0;
  double umi_7k = 0.0, umi_7km1 = 0.0, umi_7km2 = 0.0;
  double umi_9k = 0.0, umi_9km1 = 0.0, umi_9km2 = 0.0;
  double umi_11k = 0.0, umi_11km1 = 0.0, umi_11km2 = 0.0;

  double uk = 0.0;
};

// One computation from the reference rd and the sampled output vo [pu]; sets uk
// and shifts the histories. No limit, no anti-windup: a NaN stays in the history.
void update_regulator(RegulatorState& regulator, double rd, double vo);

}  // namespace quorvane
