// Checks of the power stage's values before a run, shared by every engine.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "power_stage.h"

namespace quorvane::plant {

// Names the first bad value and why ("filter inductance L must be a positive
// number of henries, got 0"); throws std::invalid_argument.
void check_parameters(const PowerStageParameters& stage, std::int64_t steps, double dt);

}  // namespace quorvane::plant
