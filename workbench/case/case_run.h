// The closed loop of one case with its metrics recorders (the run's figures,
// its currents and power, and a load step's deviation), and its verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "current_metrics_recorder.h"
#include "load_step_recorder.h"
#include "peak_times_recorder.h"
#include "quorvane_pu.h"
#include "run_metrics.h"
#include "run_settings.h"
#include "run_verdict.h"

namespace quorvane::workbench {

struct RunOutcome {
  simulation::RunMetrics metrics;
  simulation::Verdict verdict;
  std::int64_t waveform_rows = 0;
  std::int64_t plot_window_rows_left_out = 0;  // full-rate rows the plots were not given
};

// Further sinks (which may read the recorders) see every grid point after them.
class CaseRun {
 public:
  explicit CaseRun(const RunSettings& settings);
  simulation::MetricsRecorder& metrics() { return metrics_; }
  RunOutcome run(plant::PowerStageEngine& engine, simuser_fn* entry, std::vector<simulation::SampleSink*> sinks = {});
  // After run(): the deviation after the load step, when the run has one to judge.
  const analysis::DeviationSeries* load_step_deviation() const;

 private:
  const RunSettings& settings_;
  simulation::MetricsRecorder metrics_;
  simulation::CurrentMetricsRecorder currents_;
  std::optional<simulation::LoadStepRecorder> load_step_;
  simulation::PeakTimesRecorder peaks_;
};

}  // namespace quorvane::workbench
