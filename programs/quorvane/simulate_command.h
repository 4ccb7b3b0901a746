// `quorvane simulate`: the controller library regulating the built-in (or
// another) power stage, with power-quality metrics and plots.
#pragma once

#include <CLI/CLI.hpp>

#include "run_options.h"

namespace quorvane::cli {

void add_simulate_command(CLI::App& app);

// One run with everything simulate writes, and the table printed; throws ChecksFailed once written when a check fails.
void run_simulate(const workbench::RunOptions& options);

}  // namespace quorvane::cli
