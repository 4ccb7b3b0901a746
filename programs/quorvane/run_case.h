// One closed-loop case from the options of `quorvane simulate`: the options
// themselves (registered on a command by the same names and units), their
// checks, and the run with its metrics and verdict. `simulate` runs one case
// with its recorders; `sweep` runs many, each from its own options.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "current_metrics_recorder.h"
#include "load_step_recorder.h"
#include "option_types.h"
#include "peak_times_recorder.h"
#include "plot_runner.h"
#include "power_stage.h"
#include "quorvane/resonant_coefficients.h"
#include "quorvane_pu.h"
#include "run_metrics.h"
#include "run_verdict.h"
#include "tuning_option.h"

namespace quorvane::cli {

struct RunOptions {
  std::string library;
  std::string tuning;                                        // --tuning: a tuning file run in place of the library
  double tuned_control_period = kControlPeriod;              // [s] of the tuning run (the library's by default)
  double tuned_fundamental = simulation::kTunedFundamental;  // [Hz] likewise
  std::string engine = "builtin";
  std::string netlist;           // ngspice engine: the user's netlist (empty: the shipped ones)
  double engine_timeout = 60.0;  // [s] ngspice engine: longest time without progress
  std::string output;
  double duration = 0.5;  // [s]
  double dt = 1e-6;       // [s]
  simulation::ControllerInputs inputs;
  plant::PowerStageParameters stage;
  std::string load = "resistive";
  std::string step_to = "resistive";
  double step_time = std::numeric_limits<double>::infinity();  // [s]
  double full_rate_cycles = 2.0;
  long decimation = 50;
  std::string waveforms = "csv";     // --waveforms: waveforms.csv (text) or waveforms.npy (NumPy)
  int window_cycles = 0;             // 0: the IEC 61000-4-7 window for the fundamental (standard_window_cycles)
  std::string standard = "ieee519";  // --standard: what the output is judged by (analysis/standards.h)
  std::string python = kDefaultPython;
  std::optional<double> zoom_at;  // [s] carrier.png's centre (default: the peak of vo)
  bool no_plots = false;
  bool quiet = false;
  std::optional<double> il_max;  // [A] --il-max: the inductor's saturation or current limit
  std::optional<double> vo_max;  // [V] --vo-max: the capacitor's and switches' voltage rating
  tuning::Tuning regulator_tuning = tuning::library_tuning();  // the controller's, for the loop model
  bool load_given = false;                                     // --load on the command line
  bool step_to_given = false;                                  // --step-to on the command line
  int analysis_threads = 0;  // MetricsSettings::analysis_threads: 1 in a sweep's workers
};

// The harmonics the run's controller regulates (its table's), on which its settling is measured.
std::vector<int> regulated_harmonics(const RunOptions& options);

// The options that describe the run itself (not where its results go or how
// they are shown), on `command`, by their names and units in `simulate`.
void add_run_options(CLI::App& command, RunOptions& options);
// The same, each option declared with the kind of value it takes.
void add_run_options(TypedOptions& command, RunOptions& options);

// One run's settings, derived from the options and checked: what the engine,
// the recorders and the report are given.
struct RunSettings {
  RunOptions options;  // with the power stage completed from the load options
  std::int64_t steps = 0;
  std::int64_t full_rate_from = 0;   // first grid point written at full rate
  std::int64_t envelope_points = 1;  // grid points per envelope row
  simulation::MetricsSettings metrics;
  std::filesystem::path folder;
};

// Throws std::invalid_argument naming the option when a value cannot run.
RunSettings settings_from(RunOptions options);

// The controller the options name. A tuning file is read and checked here, and
// what it is tuned for goes into `options`, where the verdict reads it.
ControllerChoice run_controller(RunOptions& options);

// The run's power-stage engine (it checks a user's netlist).
std::unique_ptr<plant::PowerStageEngine> run_engine(const RunOptions& options);

struct RunOutcome {
  simulation::RunMetrics metrics;
  simulation::Verdict verdict;
  std::int64_t waveform_rows = 0;
  std::int64_t plot_window_rows_left_out = 0;  // full-rate rows the plots were not given
};

// The closed loop of one case with its metrics recorders (the run's figures,
// its currents and power, and a load step's deviation); further sinks (which
// may read the recorders) see every grid point after them.
class CaseRun {
 public:
  explicit CaseRun(const RunSettings& settings);
  simulation::MetricsRecorder& metrics() { return metrics_; }
  RunOutcome run(plant::PowerStageEngine& engine, simuser_fn* entry, std::vector<simulation::SampleSink*> sinks = {});
  // After run(): the deviation after the load step, when the run has one to judge.
  const analysis::DeviationRecord* load_step_record() const;

 private:
  const RunSettings& settings_;
  simulation::MetricsRecorder metrics_;
  simulation::CurrentMetricsRecorder currents_;
  std::optional<simulation::LoadStepRecorder> load_step_;
  simulation::PeakTimesRecorder peaks_;
};

nlohmann::json load_json(const plant::LoadParameters& load);
// The filter's values as the results' JSON records them: {"L_H", "R_L_ohm", "C_F"}.
nlohmann::json filter_json(const plant::PowerStageParameters& stage);

// The filter's options (--L, --R-L, --C), and the linear loads' element
// values (--load-R, --load-L): the same names, units and help in every command.
void add_filter_options(TypedOptions& command, plant::PowerStageParameters& stage);
void add_linear_load_options(TypedOptions& command, plant::LoadParameters& load);

}  // namespace quorvane::cli
