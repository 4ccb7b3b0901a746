// One closed-loop case as a call: `simulate` is this with printing, each run
// of a sweep is this without a folder, and other front ends call it alike.
//
//   RunOptions options;            // the option table's values (run_options.h)
//   options.stage.C = 33e-6;
//   CaseResult r = run_case(options, {});
//   r.outcome.verdict.passed, r.metrics["thd"], ...
//
// Bad options throw std::invalid_argument naming the option; a controller or
// engine that cannot run, or a folder that cannot be written, throws
// std::runtime_error. A failed verdict is a result, not an exception.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "case_run.h"
#include "controller_library.h"
#include "progress_bar.h"
#include "run_options.h"
#include "run_settings.h"
#include "sample_sink.h"

namespace quorvane::workbench {

// The files of a results folder.
const std::vector<std::string>& result_file_names();

struct CaseRequest {
  // Write the results folder (options.output, or runs/<load>...): waveforms, envelope, columns,
  // metrics.json, a load step's deviation, and plots unless options.no_plots.
  bool results_folder = false;
  // A private copy of the library per run (many runs in one process), or the library's own image.
  loader::LoadAs load_as = loader::LoadAs::private_copy;
  ProgressBar::Shown progress = ProgressBar::Shown::never;
  // Build metrics.json's document without a folder too (a sweep's run stores its row only).
  bool metrics_document = true;
  // Sinks of the caller's own (signals kept in memory, ...), after the recorders.
  std::vector<simulation::SampleSink*> sinks;
  // Called once the metrics are known and the folder's data is written, while the plots draw.
  std::function<void(const struct CaseResult&)> on_measured;
};

struct CaseResult {
  RunSettings settings;
  RunOutcome outcome;
  nlohmann::json metrics;        // metrics.json's document (null when not asked for)
  std::string controller_label;  // "library <path>" or "tuning <file> (not the library)"
  bool not_the_library = false;  // a tuning or an FMU ran
  std::filesystem::path folder;  // the results folder, when one was written
};

CaseResult run_case(const RunOptions& options, const CaseRequest& request);

}  // namespace quorvane::workbench
