// `quorvane response`: the regulator's open-loop frequency response measured
// through the loaded library, beside the one its coefficient table predicts.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_response_command(CLI::App& app);

}  // namespace quorvane::cli
