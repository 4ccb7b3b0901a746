// The metrics of a run as metrics.json and as the table printed after it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "metric_table.h"
#include "run_metrics.h"
#include "run_verdict.h"

namespace quorvane::workbench {

nlohmann::json metrics_json(const simulation::RunMetrics& metrics, const simulation::Verdict& verdict);

// Writes each row's figure at its JSON path where `json` holds nothing there yet (null for a run
// without the figure): a metric added to the table reaches metrics.json with no code of its own here.
void add_table_metrics(nlohmann::json& json, const std::vector<simulation::MetricRow>& rows,
                       const simulation::RunMetrics& metrics, const simulation::Verdict& verdict);

// {"result": "pass" | "fail", "settled", "reasons", "warnings", "checks": [...]}.
nlohmann::json verdict_json(const simulation::Verdict& verdict);

// The printed table, ending in the verdict; `title` names the run.
std::string metrics_table(const simulation::RunMetrics& metrics, const simulation::Verdict& verdict,
                          const std::string& title);

}  // namespace quorvane::workbench
