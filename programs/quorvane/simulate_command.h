// `quorvane simulate`: the controller library regulating the built-in (or
// another) power stage, with power-quality metrics and plots.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "run_case.h"

namespace quorvane::cli {

void add_simulate_command(CLI::App& app);

// One run with everything simulate writes; throws ChecksFailed once written when a check fails.
void run_simulate(const RunOptions& options, const std::string& controller_fmu = "");

}  // namespace quorvane::cli
