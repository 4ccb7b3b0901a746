// `quorvane simulate`: the controller library regulating the built-in (or
// another) power stage, with power-quality metrics and plots.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_simulate_command(CLI::App& app);

}  // namespace quorvane::cli
