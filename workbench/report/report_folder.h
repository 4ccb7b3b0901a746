// report.html for a results folder: which kind of folder it is, its page, and
// the page written under a temporary name and renamed, so that no half-written
// report is ever left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "folder_table.h"
#include "sweep_page.h"

namespace quorvane::report {

constexpr const char* kReportFile = "report.html";

enum class FolderKind { run, loop, stability, sweep };

// The folder's kind from its marker and files; throws FolderFileError when it is no results folder.
FolderKind folder_kind(const std::filesystem::path& folder);

// The page's HTML for `folder`, named `shown_name` on the page (the folder's final name).
// `held_waveforms`: a run's page takes its waveform rows from it (see run_page).
std::string report_html(const std::filesystem::path& folder, const std::string& shown_name,
                        const SweepPageChoice& sweep_choice = {}, const Table* held_waveforms = nullptr);

struct WrittenReport {
  std::filesystem::path path;
  std::uintmax_t bytes = 0;
};

// Writes folder/report.html; an existing one is replaced only as the whole new page.
WrittenReport write_report(const std::filesystem::path& folder, const std::string& shown_name,
                           const SweepPageChoice& sweep_choice = {}, const Table* held_waveforms = nullptr);

// The page a command writes into its complete folder (maybe still under its temporary name), named
// by `final_path`'s name. A page that cannot be made is a warning on stderr: the folder's results stand.
void write_report_beside_results(const std::filesystem::path& folder, const std::filesystem::path& final_path,
                                 const Table* held_waveforms = nullptr);

}  // namespace quorvane::report
