// The page of a sweep's folder: its summary, a heat map over the first two
// axes, each metric against the first axis, the Monte Carlo spread, and a
// table of the runs that sorts and filters, each kept run linked to its page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "page.h"

namespace quorvane::report {

struct SweepPageChoice {
  std::int64_t max_rows = 5000;       // runs the table holds at most
  std::string rows_by = "thd50_pct";  // which runs, when there are more: the highest of this metric
};

Page sweep_page(const std::filesystem::path& folder, const std::string& shown_name, const SweepPageChoice& choice);

}  // namespace quorvane::report
