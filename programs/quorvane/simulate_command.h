// `quorvane simulate`: the controller library regulating the built-in (or
// another) power stage, with power-quality metrics and plots.
#pragma once

#include <CLI/CLI.hpp>

#include "run_case.h"

namespace quorvane::cli {

void add_simulate_command(CLI::App& app);

// One run with everything simulate writes; throws ChecksFailed once written when a check fails.
// With `write_report`, report.html too.
void run_simulate(const RunOptions& options, bool write_report = true);

}  // namespace quorvane::cli
