// `quorvane replay`: runs the library over a recorded input trace.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_replay_command(CLI::App& app);

}  // namespace quorvane::cli
