// The page of one `quorvane simulate` run, made from its results folder.
#pragma once

#include <filesystem>
#include <string>

#include "folder_table.h"
#include "page.h"

namespace quorvane::report {

// The waveform columns the page draws, in the order of its charts.
const std::vector<std::string>& drawn_waveform_columns();

// `held_waveforms`: the drawn columns of the folder's waveforms.csv (or
// .npy), every row as written, from the run that wrote it; null: read from the folder.
Page run_page(const std::filesystem::path& folder, const std::string& shown_name,
              const Table* held_waveforms = nullptr);

}  // namespace quorvane::report
