// The options of one closed-loop case, which `simulate`, `sweep` (each run),
// and the other front ends share: the values, and their table (names, kinds,
// units, help, defaults, choices), declared once in add_run_options.
#pragma once

#include <CLI/CLI.hpp>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "option_table.h"
#include "plot_runner.h"
#include "power_stage.h"
#include "quorvane/resonant_coefficients.h"
#include "run_verdict.h"
#include "tuning.h"

namespace quorvane::workbench {

struct RunOptions {
  std::string library;
  std::string tuning;                                        // --tuning: a tuning file run in place of the library
  std::string controller_fmu;                                // --controller-fmu: an FMU run in place of the library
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
  bool no_report = false;  // no report.html in the results folder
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
void add_run_options(TypedOptions& command, RunOptions& options);
void add_run_options(CLI::App& command, RunOptions& options);

// The table of the run options, in registration order.
const std::vector<DeclaredOption>& run_option_table();
// Its row for `name` (without "--"); none when there is no such run option.
const DeclaredOption* run_option(const std::string& name);

// The filter's options (--L, --R-L, --C), and the linear loads' element
// values (--load-R, --load-L): the same names, units and help in every command.
void add_filter_options(TypedOptions& command, plant::PowerStageParameters& stage);
void add_linear_load_options(TypedOptions& command, plant::LoadParameters& load);

}  // namespace quorvane::workbench
