// The page of one `quorvane simulate` run, made from its results folder.
#pragma once

#include <filesystem>
#include <string>

#include "page.h"

namespace quorvane::report {

Page run_page(const std::filesystem::path& folder, const std::string& shown_name);

}  // namespace quorvane::report
