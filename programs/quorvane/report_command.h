// `quorvane report FOLDER`: report.html again for an existing results folder.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>

namespace quorvane::cli {

void add_report_command(CLI::App& app);

}  // namespace quorvane::cli
