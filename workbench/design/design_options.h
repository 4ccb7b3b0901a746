// The options of the design analyses, declared once for `quorvane loop`,
// `stability` and `response` and for the other front ends (the Python
// module), which parse a call's keywords through the same CLI11 declarations.
// Each registers everything but the command's own -q and callback; `options`
// must outlive `command`.
#pragma once

#include <CLI/CLI.hpp>

#include "loop_analysis.h"
#include "response_analysis.h"
#include "stability_analysis.h"

namespace quorvane::workbench {

void add_loop_options(CLI::App& command, LoopOptions& options);
void add_stability_options(CLI::App& command, StabilityOptions& options);
void add_response_options(CLI::App& command, ResponseOptions& options);

}  // namespace quorvane::workbench
