// One run's settings, derived from its options and checked: what the engine,
// the recorders and the results are given; and the controller and the engine
// the options name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "controller_choice.h"
#include "power_stage.h"
#include "run_metrics.h"
#include "run_options.h"

namespace quorvane::workbench {

struct RunSettings {
  RunOptions options;  // with the power stage completed from the load options
  std::int64_t steps = 0;
  std::int64_t full_rate_from = 0;   // first grid point written at full rate
  std::int64_t envelope_points = 1;  // grid points per envelope row
  simulation::MetricsSettings metrics;
  std::filesystem::path folder;
};

// Throws std::invalid_argument naming the option when a value cannot run.
RunSettings settings_from(RunOptions options);

// The controller the options name. A tuning file is read and checked here, and
// what it is tuned for goes into `options`, where the verdict reads it.
ControllerChoice run_controller(RunOptions& options);

// The run's power-stage engine (it checks a user's netlist).
std::unique_ptr<plant::PowerStageEngine> run_engine(const RunOptions& options);

}  // namespace quorvane::workbench
