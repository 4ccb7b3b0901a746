// The metrics of a run as metrics.json and as the table printed after it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "run_metrics.h"

namespace quorvane::tool {

nlohmann::json metrics_json(const simulation::RunMetrics& metrics);

// The printed table; `title` names the run.
std::string metrics_table(const simulation::RunMetrics& metrics, const std::string& title);

}  // namespace quorvane::tool
