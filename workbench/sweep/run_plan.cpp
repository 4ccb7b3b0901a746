#include "run_plan.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "plan.h"
#include "plan_check.h"
#include "plot_runner.h"
#include "report_folder.h"
#include "results_folder.h"
#include "sampling.h"
#include "store.h"
#include "sweep_folder.h"
#include "sweep_inputs.h"
#include "sweep_lock.h"
#include "sweep_options.h"
#include "run_rows.h"
#include "sweep_run.h"
#include "sweep_slurm.h"
#include "sweep_summary.h"
#include "write_rollback.h"

namespace quorvane::workbench {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kShownRuns = 5;  // --dry-run
constexpr int kDefaultRunsPerShard = 200;

int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// "i/N" exactly as written in decimal (no sign, space or leading zero), with 0 <= i < N.
Shard parse_shard(const std::string& text) {
  const auto whole = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(value) != digits) {
      return std::nullopt;
    }
    return value;
  };
  const std::size_t slash = text.find('/');
  const std::optional<int> index =
      slash == std::string::npos ? std::nullopt : whole(std::string_view(text).substr(0, slash));
  const std::optional<int> count =
      slash == std::string::npos ? std::nullopt : whole(std::string_view(text).substr(slash + 1));
  if (!index || !count || *index < 0 || *index >= *count) {
    throw std::invalid_argument("--shard must be i/N in decimal with 0 <= i < N <= " +
                                std::to_string(std::numeric_limits<int>::max()) + ", got '" + text + "'");
  }
  return {*index, *count};
}

void dry_run(const sweep::Plan& plan) {
  const std::int64_t samples = plan.samples();
  std::printf("%s: %lld runs (%lld grid points x %lld samples)\n", plan.file.c_str(),
              static_cast<long long>(plan.run_count()), static_cast<long long>(plan.grid_points()),
              static_cast<long long>(samples));
  for (std::int64_t i = 0; i < plan.run_count() && i < kShownRuns; ++i) {
    const sweep::RunPoint point = sweep::run_point(plan, i);
    std::string line = "  run " + std::to_string(i) + ":";
    for (const auto& a : point.assignments) line += " --" + a.name + " " + a.value.as_argument();
    std::printf("%s\n", line.c_str());
  }
  if (plan.run_count() > kShownRuns) std::printf("  ...\n");
}

// The folder's copy of its plan, which its Slurm tasks and `collect` read, is this plan's. The copy
// appears only when whole, so this can be asked before the folder's lock is taken.
void refuse_other_plan_copy(const SweepFolder& folder, const sweep::Plan& plan) {
  std::error_code ec;
  if (!fs::exists(folder.plan_copy(), ec) || fs::equivalent(plan.file, folder.plan_copy(), ec)) return;
  std::string copied;
  try {
    // The files it names are held to their digests by the stores; here only the plan's own text counts.
    sweep::Plan copy = sweep::read_plan(folder.plan_copy().string(), run_option_info);
    copy.file_digests = plan.file_digests;
    copied = copy.canonical_text();
  } catch (const std::exception& e) {
    throw std::runtime_error("the sweep folder's plan cannot be read (" + std::string(e.what()) +
                             "): give another --output folder, or move the old one away to start afresh");
  }
  if (copied != plan.canonical_text()) {
    throw std::runtime_error("the sweep folder " + folder.root().string() + " is another plan's (" +
                             folder.plan_copy().string() +
                             "): give another --output folder, or move the old one away to start afresh");
  }
}

// Under the folder's lock, before a run is stored: the stores this run adds to hold this plan's runs,
// if any, and so does the folder's copy of its plan, which its Slurm tasks and `collect` read. A shard looks at
// its own store and the sweep's only (the other shards' are being written at the same time).
void refuse_other_plan(const SweepFolder& folder, const sweep::Plan& plan, const std::optional<Shard>& shard) {
  std::vector<fs::path> stores = {folder.store()};
  if (shard) stores.push_back(folder.shard_store(shard->index, shard->count));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.shards(), ec)) {
    if (!shard && entry.path().extension() == ".sqlite") stores.push_back(entry.path());
  }
  for (const fs::path& store : stores) sweep::refuse_another_plan(store.string(), plan.canonical_text());
  refuse_other_plan_copy(folder, plan);
}

void copy_plan(const std::string& plan, const SweepFolder& folder) {
  std::error_code ec;
  if (fs::exists(folder.plan_copy(), ec) && fs::equivalent(plan, folder.plan_copy(), ec)) return;
  write_whole_file(folder.plan_copy(), sweep::read_plan_text(plan));
}

// The summary table, summary.csv and the plots of a complete store; the
// failure when runs fail, err or are missing.
std::string finish_sweep(const sweep::Store& store, const SweepFolder& folder, bool quiet, bool no_plots,
                         const std::string& python, bool report = true) {
  const std::string table = summarize(store, folder.root());
  if (!quiet) std::fputs(table.c_str(), stdout);
  if (!no_plots) draw_plots(python, "plot_sweep.py", {folder.root().string()});
  if (report) report::write_report_beside_results(folder.root(), folder.root());
  const sweep::StoreCounts counts = sweep::count_runs(store.path());
  const std::int64_t runs = std::stoll(store.fact("runs"));
  if (!quiet) std::printf("results in %s\n", folder.root().string().c_str());
  if (counts.runs < runs || counts.not_passed > 0) {
    return "sweep " + folder.root().string() + ": " + std::to_string(counts.not_passed) +
           " runs failed their checks or could not be done, " + std::to_string(runs - counts.runs) + " of " +
           std::to_string(runs) + " runs missing" + (counts.runs < runs ? " (a rerun of the sweep runs them)" : "") +
           " (summary in " + (folder.root() / "summary.csv").string() + ")";
  }
  return "";
}

}  // namespace

PlanOutcome run_plan(const PlanSettings& o) {
  PlanOutcome outcome;
  sweep::Plan plan = sweep::read_plan(o.plan, run_option_info, o.max_runs);
  if (o.keep_waveforms) plan.keep.failing = true;
  if (o.keep_worst >= 0) plan.keep.worst_thd = o.keep_worst;
  std::optional<Shard> shard;
  if (!o.shard.empty()) shard = parse_shard(o.shard);
  if (o.slurm && shard) throw std::invalid_argument("--slurm makes the shards itself: give no --shard with it");
  check_plan(plan);  // every run as `simulate` would check it, every file as the run would load it
  digest_named_files(plan);
  const fs::path root =
      o.output.empty() ? fs::path("sweeps") / fs::path(o.plan).stem() : fs::path(folder_path(o.output));
  if (o.slurm) check_slurm_folder(root);
  const SweepFolder folder(root);
  outcome.folder = root;
  if (o.dry_run) {
    // What the sweep would refuse in its folder, found without writing to it.
    folder.refuse_unusable();
    refuse_other_plan(folder, plan, shard);
    dry_run(plan);
    return outcome;
  }
  // Another plan's folder is refused before anything is written to it (its stores, which another
  // sweep may be making at this moment, are read under the lock).
  try {
    refuse_other_plan_copy(folder, plan);
  } catch (const std::runtime_error&) {
    refuse_other_plan(folder, plan, shard);  // the stores' own reason, where they give one
    throw;
  }
  const fs::path locked_store = shard ? folder.shard_store(shard->index, shard->count) : folder.store();
  WriteRollback rollback;  // a submission sbatch does not take leaves the folder as it was
  if (o.slurm) {
    for (const fs::path& path :
         {root, root / kSweepMarker, folder.plan_copy(), fs::path(locked_store.string() + ".lock")}) {
      rollback.before_writing(path);
    }
  }
  folder.prepare();
  std::error_code ec;
  if (shard) fs::create_directories(folder.shards(), ec);
  const SweepLock lock(locked_store, o.wait, o.quiet);
  refuse_other_plan(folder, plan, shard);
  copy_plan(o.plan, folder);
  if (o.slurm) {
    SlurmSubmission submission;
    submission.folder = root;
    const std::int64_t shards =
        o.array_size > 0 ? o.array_size : (plan.run_count() + kDefaultRunsPerShard - 1) / kDefaultRunsPerShard;
    submission.shards = static_cast<int>(std::min<std::int64_t>(shards, plan.run_count()));
    submission.partition = o.partition;
    submission.cpus_per_task = o.cpus_per_task;
    submission.tool_arguments = o.forwarded;
    submission.queue_timeout = o.queue_timeout;
    outcome.slurm_job = submit_sweep(submission, rollback);
    outcome.slurm_tasks = submission.shards;
    return outcome;
  }
  SweepRunSettings settings{plan,     root,      o.workers > 0 ? o.workers : available_cores(), o.quiet, shard,
                            o.python, o.no_plots};
  const SweepCounts counts = run_sweep(settings);
  if (shard) {
    if (!o.quiet) {
      std::printf("shard %s: %lld runs, %lld pass, %lld fail, %lld error\n", shard->label().c_str(),
                  static_cast<long long>(counts.runs), static_cast<long long>(counts.status.pass),
                  static_cast<long long>(counts.status.fail), static_cast<long long>(counts.status.error));
    }
    // As a whole sweep: every run of the shard stored, and every one passed.
    if (counts.status.pass < counts.runs) {
      outcome.failure = "shard " + shard->label() + " of sweep " + root.string() + ": " +
                        std::to_string(counts.runs - counts.status.pass) + " of " + std::to_string(counts.runs) +
                        " runs failed their checks, could not be done or are missing";
    }
    return outcome;
  }
  sweep::Store store(folder.store().string(), sweep_columns(), plan.canonical_text(), "");
  outcome.failure = finish_sweep(store, folder, o.quiet, o.no_plots, o.python, !o.no_report);
  return outcome;
}

PlanOutcome collect_plan(const std::string& root_text, bool quiet, bool no_plots, const std::string& python) {
  const SweepFolder folder(folder_path(root_text));
  folder.require_existing();
  const SweepLock lock(folder.store(), false, quiet);
  sweep::Plan plan = sweep::read_plan(folder.plan_copy().string(), run_option_info);
  digest_named_files(plan);
  sweep::Store store(folder.store().string(), sweep_columns(), plan.canonical_text(), "");
  record_plan_facts(store, plan);
  std::vector<fs::path> shards;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.shards(), ec)) {
    if (entry.path().extension() == ".sqlite") shards.push_back(entry.path());
  }
  std::sort(shards.begin(), shards.end());
  std::int64_t added = 0;
  for (const fs::path& shard : shards) added += store.merge_from(shard.string());
  if (!quiet) {
    std::printf("collected %zu shard stores into %s: %lld runs added\n", shards.size(), store.path().c_str(),
                static_cast<long long>(added));
  }
  PlanOutcome outcome;
  outcome.folder = folder.root();
  outcome.failure = finish_sweep(store, folder, quiet, no_plots, python);
  return outcome;
}

}  // namespace quorvane::workbench
