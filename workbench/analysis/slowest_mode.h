// The closed loop's slowest mode, from the loop model's largest pole: how long
// a stable loop takes to forget a disturbance, and so how long a run must be
// to show its steady state.
#pragma once

#include <optional>

#include "loop_model.h"

namespace quorvane::analysis {

struct SlowestMode {
  double pole_magnitude = 0.0;  // largest closed-loop pole at the control rate
  double time_constant = 0.0;   // [s] of its decay (infinite for a pole on or outside the unit circle)
  bool stable() const { return pole_magnitude < 1.0; }
};

SlowestMode slowest_mode(const LoopModel& model);

// The model for `stage` (its first load open, resistive or rl) under `table`
// and `conditions`; empty where the model cannot describe the stage.
std::optional<SlowestMode> slowest_mode_of(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                                           const LoopConditions& conditions);

}  // namespace quorvane::analysis
