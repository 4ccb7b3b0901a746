// A sweep as a call: a plan's runs checked, then run on worker processes into
// the sweep folder's SQLite store (a rerun resumes), kept runs' folders, the
// summary and plots; or submitted to Slurm as shards, and collected after.
//
//   PlanSettings settings;
//   settings.plan = "examples/sweeps/tolerances.toml";
//   settings.quiet = true;
//   PlanOutcome outcome = run_plan(settings);   // outcome.folder / "sweep.sqlite"
//
// A plan or folder that cannot be used throws (std::invalid_argument,
// sweep::PlanError, std::runtime_error) before any run; runs that fail their
// checks are a result (`failure`), not an exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plot_runner.h"
#include "sampling.h"
#include "sweep_slurm.h"

namespace quorvane::workbench {

struct PlanSettings {
  std::string plan;    // the plan's TOML file
  std::string output;  // the sweep's folder (empty: sweeps/<plan name>)
  int workers = 0;     // runs at once; 0: every core this process may use
  bool dry_run = false;
  bool wait = false;  // for another sweep using the folder
  std::int64_t max_runs = sweep::kDefaultMaxRuns;
  bool quiet = false;  // no progress and no summary table on the terminal
  bool keep_waveforms = false;
  std::int64_t keep_worst = -1;  // -1: as the plan says
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool no_report = false;  // no report.html for the sweep (kept runs keep theirs)
  std::string shard;       // "i/N": run only shard i of N, into its own store
  bool slurm = false;
  std::string partition;
  int array_size = 0;  // 0: one shard per 200 runs
  int cpus_per_task = 1;
  double queue_timeout = kDefaultQueueTimeout;  // [s]
  std::vector<std::string> forwarded;           // options every Slurm task is given too (--call-timeout)
};

struct PlanOutcome {
  std::filesystem::path folder;
  std::string failure;    // empty: every run of the plan (or shard) is stored and passed
  std::string slurm_job;  // the job id, after a submission
  int slurm_tasks = 0;
};

PlanOutcome run_plan(const PlanSettings& settings);

// A Slurm sweep's shard stores merged into its store (idempotent), then its summary and plots.
PlanOutcome collect_plan(const std::string& folder, bool quiet, bool no_plots, const std::string& python);

}  // namespace quorvane::workbench
