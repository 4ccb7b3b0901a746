// The standard a run is judged by, its distortion beyond the harmonic bins
// (IEC 61000-4-7 groups, interharmonics, the content above the 50th) and the
// PWM resolution, for metrics.json and the printed table.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "run_metrics.h"
#include "run_verdict.h"

namespace quorvane::workbench {

// {"name", "title", "purpose", "load_condition", "thd_limit_percent", ...}
nlohmann::json standard_json(const simulation::Verdict& verdict);
nlohmann::json distortion_json(const simulation::RunMetrics& m);
nlohmann::json pwm_resolution_json(const simulation::PwmResolution& pwm);

// Lines of the printed table.
std::string standard_lines(const simulation::Verdict& verdict);
std::string distortion_lines(const simulation::RunMetrics& m);

}  // namespace quorvane::workbench
