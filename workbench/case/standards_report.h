// The metrics that standards and designers use, for metrics.json and the
// printed table: each harmonic against its limits, currents and power, and a
// load step against IEC 62040-3's classes.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "load_step_class.h"
#include "run_metrics.h"

namespace quorvane::workbench {

nlohmann::json harmonic_limits_json(const std::vector<simulation::HarmonicLimitRow>& rows);
nlohmann::json currents_json(const simulation::CurrentMetrics& currents);
nlohmann::json power_json(const simulation::CurrentMetrics& currents);
// null without a load step; its recovery is the run's settling time from the step.
nlohmann::json load_step_json(const std::optional<analysis::LoadStepFigures>& step, const simulation::RunMetrics& m);

// Lines of the printed table.
std::string current_lines(const simulation::CurrentMetrics& currents);
std::string harmonic_limit_lines(const std::vector<simulation::HarmonicLimitRow>& rows);
std::string load_step_lines(const analysis::LoadStepFigures& step, const std::optional<double>& recovery);

}  // namespace quorvane::workbench
