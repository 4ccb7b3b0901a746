// What the table and metrics.json say of a run's edges: an inconclusive
// verdict and the duration it needs, steady-state figures refused over a load
// step, and the peaks against the ratings with their margins.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "run_metrics.h"
#include "run_verdict.h"

namespace quorvane::workbench {

// The error of an inconclusive run (exit 1): why, and how long a run must be.
std::string inconclusive_message(const simulation::Verdict& verdict, const std::filesystem::path& results);

// metrics.json's verdict: "result" pass, inconclusive or fail, and what is undecided.
void add_inconclusive_json(nlohmann::json& verdict_json, const simulation::Verdict& verdict);

// metrics.json: whether the steady-state figures are judged, and why not where refused.
void refuse_steady_state_json(nlohmann::json& metrics, const simulation::Verdict& verdict);

// The table's line in place of the steady-state figures, where refused.
std::string steady_state_refused_lines(const simulation::Verdict& verdict);

nlohmann::json ratings_json(const simulation::RatingFigures& ratings);
// The peaks against the ratings and their margins, and an inrush named as such; empty when neither applies.
std::string rating_lines(const simulation::RatingFigures& ratings);

}  // namespace quorvane::workbench
