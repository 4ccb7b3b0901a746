// The closed loop's poles outside the unit circle, each with its frequency,
// damping and the resonant sections that cause it. A section causes a pole
// when the loop without that section (its row dropped from the table, the
// rest as it is) has no pole outside the unit circle within half a section
// spacing (25 Hz) of the pole's frequency: removing it alone moves that pole inside.
#pragma once

#include <complex>
#include <vector>

#include "loop_model.h"

namespace quorvane::analysis {

struct UnstablePole {
  std::complex<double> z;         // at the control rate (the one of a pair with arg z >= 0)
  double magnitude = 0.0;         // |z| > 1
  double frequency = 0.0;         // arg z / (2 pi T) [Hz]
  double damping = 0.0;           // -Re s / |s| with s = ln z / T: negative, a growing mode [1]
  double growth_rate = 0.0;       // Re s [1/s]
  std::vector<int> sections;      // the harmonics of the sections that cause it (may be empty)
  int nearest_harmonic = 0;       // the section whose resonance lies nearest the pole's frequency
  bool beside_resonance = false;  // within 25 Hz of it: that section's mode, not the filter's
};

// The poles of `model` outside the unit circle, largest first (the stage, table and conditions are the model's).
std::vector<UnstablePole> unstable_poles(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                                         const LoopConditions& conditions);

}  // namespace quorvane::analysis
