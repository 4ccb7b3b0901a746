// The page of a `quorvane stability` folder: the map of the loop's margins over two of the
// power stage's parameters, with the stability boundary.
#pragma once

#include <filesystem>
#include <string>

#include "page.h"

namespace quorvane::report {

Page stability_page(const std::filesystem::path& folder, const std::string& shown_name);

}  // namespace quorvane::report
