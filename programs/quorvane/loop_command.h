// `quorvane loop`: the voltage loop around the controller (loop gain with its
// margins, reference to output, output impedance), measured through the
// controller in the closed loop with the built-in engine, beside the discrete
// model's prediction.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_loop_command(CLI::App& app);

}  // namespace quorvane::cli
