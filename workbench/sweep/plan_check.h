// The check of a plan before any of its runs, without a simulation: every
// grid point's options as `simulate` checks them (the power stage and the
// run's size included), each file the runs name loaded once as its run would
// load it, and each Monte Carlo variation over the whole range its draws can
// reach. A fault names the plan's line, the key, the run and its values.
#pragma once

#include "plan.h"

namespace quorvane::workbench {

// Throws sweep::PlanError for a value a run would refuse, std::runtime_error
// for a file that does not load.
void check_plan(const sweep::Plan& plan);

}  // namespace quorvane::workbench
