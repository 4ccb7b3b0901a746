// The summary of a sweep's store: counts of runs that pass, fail and err, the
// worst runs by each metric and, for Monte Carlo, each metric's mean, σ and
// 1 % / 99 % quantiles; printed as a table and written as summary.csv.
#pragma once

#include <filesystem>
#include <string>

#include "store.h"

namespace quorvane::workbench {

// Writes `folder`/summary.csv and returns the printed table.
std::string summarize(const sweep::Store& store, const std::filesystem::path& folder);

}  // namespace quorvane::workbench
