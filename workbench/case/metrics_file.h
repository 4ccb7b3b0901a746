// metrics.json as a whole: the figures and the verdict (metrics_report.h),
// the tool, and what the run was (its options, controller, stage and rows).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "case_run.h"
#include "controller_choice.h"
#include "run_settings.h"

namespace quorvane::workbench {

// The user's netlist with its SHA-256 and the load values it is given; null without a netlist.
nlohmann::json netlist_json(const RunOptions& options);

nlohmann::json metrics_document(const RunSettings& settings, const RunOutcome& outcome,
                                const nlohmann::json& netlist_record, const ControllerChoice& controller);

}  // namespace quorvane::workbench
