// `quorvane report FOLDER`: report.html again for an existing results folder; and the page each
// command writes into its own folder once the folder is complete.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>

namespace quorvane::cli {

void add_report_command(CLI::App& app);

// report.html into `folder` (a command's complete folder, maybe still under its temporary name),
// titled by `final_path`'s name. A page that cannot be made is a warning: the folder's results stand.
void write_folder_report(const std::filesystem::path& folder, const std::filesystem::path& final_path);

}  // namespace quorvane::cli
