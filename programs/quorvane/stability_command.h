// `quorvane stability`: where the loop stops being stable, as a map over two
// power-stage parameters (the model's closed-loop poles and margins), checked
// by closed-loop runs through the controller on both sides of the boundary.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_stability_command(CLI::App& app);

}  // namespace quorvane::cli
