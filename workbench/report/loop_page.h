// The page of a `quorvane loop` folder: Bode with the margins, Nyquist, the
// closed loop and the output impedance, measured beside predicted.
#pragma once

#include <filesystem>
#include <string>

#include "page.h"

namespace quorvane::report {

Page loop_page(const std::filesystem::path& folder, const std::string& shown_name);

}  // namespace quorvane::report
