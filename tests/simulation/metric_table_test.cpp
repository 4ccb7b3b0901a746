// The metric table: names unique, and each row's accessor reads the figure
// metrics.json holds at the row's path, for a made-up run whose figures all differ.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "metric_table.h"
#include "metrics_report.h"

namespace quorvane {
namespace {

// A run in its steady state with a load step, each figure a value of its own.
simulation::RunMetrics made_up_metrics() {
  simulation::RunMetrics m;
  m.window_start = 0.3;
  m.window_end = 0.5;
  m.window_cycles = 10;
  m.bin_width = 5.0;
  m.reference_amplitude = 311.0;
  m.fundamental_amplitude = 301.5;
  m.fundamental_phase = -1.25;
  m.thd40 = 1.5;
  m.thd50 = 1.75;
  m.harmonic_amplitude = {0.0, 301.5, 0.25, 2.5};
  m.rms_error = 2.75;
  m.peak_il = 30.5;
  m.peak_il_window = 28.5;
  m.peak_m = 0.953125;
  m.peak_m_window = 0.90625;
  m.peak_vo = 320.5;
  m.settling_time = 0.0375;
  m.final_tracking_error = 0.625;
  m.harmonic_limits = {{2, 0.0625, 2.0, 2.0}, {3, 0.8125, 5.0, 5.0}};
  m.currents.il_rms = 7.5;
  m.currents.ripple_max = 3.25;
  m.currents.load_rms = 6.125;
  m.currents.crest_factor = 1.4375;
  m.currents.output_power = 1000.25;
  m.currents.apparent_power = 1032.5;
  m.currents.power_factor = 0.96875;
  analysis::LoadStepFigures step;
  step.best_class = 2;
  step.max_deviation_percent = -12.5;
  m.load_step = step;
  m.distortion.total = 2.125;
  return m;
}

simulation::Verdict made_up_verdict() {
  simulation::Verdict v;
  simulation::VerdictCheck tracking;
  tracking.name = "tracks_reference";
  tracking.value = 4.375;
  v.checks.push_back(tracking);
  return v;
}

TEST(MetricTable, NamesLabelsAndPathsAreUnique) {
  std::set<std::string> names, labels, paths;
  for (const auto& row : simulation::metric_table()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(labels.insert(row.label).second);
    if (row.json_path != nullptr) EXPECT_TRUE(paths.insert(row.json_path).second);
    EXPECT_NE(row.value, nullptr);
  }
  EXPECT_FALSE(names.empty());
}

TEST(MetricTable, AccessorsReadWhatMetricsJsonHoldsAtTheirPaths) {
  const simulation::RunMetrics m = made_up_metrics();
  const simulation::Verdict v = made_up_verdict();
  const nlohmann::json json = workbench::metrics_json(m, v);
  std::set<double> values;
  for (const auto& row : simulation::metric_table()) {
    SCOPED_TRACE(row.name);
    const std::optional<double> value = row.value(m, v);
    ASSERT_TRUE(value.has_value());
    // Every figure of the made-up run differs: two rows reading one field would meet here.
    EXPECT_TRUE(values.insert(*value).second) << *value;
    if (row.json_path == nullptr) continue;
    const nlohmann::json& held = json.at(nlohmann::json::json_pointer(row.json_path));
    ASSERT_TRUE(held.is_number()) << held.dump();
    EXPECT_EQ(held.get<double>(), *value);
  }
}

// A row whose path the document lacks is written there, under the sections that hold it; a path
// the document has already keeps its figure.
TEST(MetricTable, RowsReachMetricsJsonAtTheirPaths) {
  const simulation::RunMetrics m = made_up_metrics();
  const simulation::Verdict v = made_up_verdict();
  nlohmann::json json = workbench::metrics_json(m, v);
  using Figure = std::optional<double>;
  const std::vector<simulation::MetricRow> rows = {
      {"new_V", "V", "new [V]", "/fundamental/new_V", false, simulation::MetricAim::zero,
       [](const simulation::RunMetrics&, const simulation::Verdict&) -> Figure { return 12.5; }},
      {"deep_A", "A", "deep [A]", "/new_section/deeper/deep_A", false, simulation::MetricAim::zero,
       [](const simulation::RunMetrics&, const simulation::Verdict&) -> Figure { return std::nullopt; }},
      {"again_V", "V", "again [V]", "/fundamental/amplitude_V", false, simulation::MetricAim::zero,
       [](const simulation::RunMetrics&, const simulation::Verdict&) -> Figure { return -1.0; }},
      {"held_back", "", "held back", "/closed_section/figure", false, simulation::MetricAim::zero,
       [](const simulation::RunMetrics&, const simulation::Verdict&) -> Figure { return 3.0; }}};
  json["closed_section"] = nullptr;  // as a run without a load step records its load_step
  workbench::add_table_metrics(json, rows, m, v);
  EXPECT_EQ(json.at(nlohmann::json::json_pointer("/fundamental/new_V")).get<double>(), 12.5);
  EXPECT_TRUE(json.at(nlohmann::json::json_pointer("/new_section/deeper/deep_A")).is_null());
  EXPECT_EQ(json.at(nlohmann::json::json_pointer("/fundamental/amplitude_V")).get<double>(), 301.5);
  EXPECT_EQ(json.at(nlohmann::json::json_pointer("/fundamental/phase_vs_reference_deg")).get<double>(), -1.25);
  EXPECT_TRUE(json.at("closed_section").is_null());
}

TEST(MetricTable, DerivedFiguresAndMissingOnes) {
  const auto row_named = [](const std::string& name) {
    for (const auto& row : simulation::metric_table()) {
      if (name == row.name) return row;
    }
    ADD_FAILURE() << "no metric " << name;
    return simulation::metric_table().front();
  };
  simulation::RunMetrics m = made_up_metrics();
  const simulation::Verdict v = made_up_verdict();
  EXPECT_EQ(row_named("fundamental_error_V").value(m, v), 4.375);
  EXPECT_EQ(row_named("worst_harmonic_pct").value(m, v), 0.8125);
  // A run without a step, a spectrum, a settling or a finite distortion has no such figures.
  m.load_step.reset();
  m.harmonic_limits.clear();
  m.settling_time.reset();
  m.distortion.total = NAN;
  for (const char* name : {"load_step_class", "load_step_deviation_pct", "worst_harmonic_pct", "settling_time_s",
                           "total_distortion_pct"}) {
    EXPECT_FALSE(row_named(name).value(m, v).has_value()) << name;
  }
  EXPECT_TRUE(std::isnan(*row_named("fundamental_error_V").value(m, simulation::Verdict{})));
}

}  // namespace
}  // namespace quorvane
