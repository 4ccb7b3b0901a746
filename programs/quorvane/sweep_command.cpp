#include "sweep_command.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "controller_library.h"
#include "engines.h"
#include "exit_status.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "plan.h"
#include "plan_check.h"
#include "plot_runner.h"
#include "report_command.h"
#include "results_folder.h"
#include "sampling.h"
#include "store.h"
#include "sweep_folder.h"
#include "sweep_inputs.h"
#include "sweep_lock.h"
#include "sweep_options.h"
#include "sweep_record.h"
#include "sweep_run.h"
#include "sweep_slurm.h"
#include "sweep_summary.h"
#include "sweep_workers.h"
#include "write_rollback.h"

namespace quorvane::cli {
namespace fs = std::filesystem;
namespace {

constexpr std::int64_t kShownRuns = 5;  // --dry-run
constexpr int kDefaultRunsPerShard = 200;

struct SweepOptions {
  std::string plan;
  std::string output;
  int workers = 0;  // 0: every core this process may use
  bool dry_run = false;
  bool wait = false;  // for another sweep using the folder
  std::int64_t max_runs = sweep::kDefaultMaxRuns;
  bool quiet = false;
  bool keep_waveforms = false;
  std::int64_t keep_worst = -1;  // -1: as the plan says
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool no_report = false;
  std::string shard;
  bool slurm = false;
  std::string partition;
  int array_size = 0;  // 0: one shard per kDefaultRunsPerShard runs
  int cpus_per_task = 1;
  double queue_timeout = kDefaultQueueTimeout;  // [s]
  std::vector<std::string> forwarded;           // options every Slurm task is given too (--call-timeout)
};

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

// The summary table, summary.csv and the plots of a complete store; throws
// ChecksFailed when runs fail, err or are missing.
void finish_sweep(const sweep::Store& store, const SweepFolder& folder, bool quiet, bool no_plots,
                  const std::string& python, bool report = true) {
  const std::string table = summarize(store, folder.root());
  if (!quiet) std::fputs(table.c_str(), stdout);
  if (!no_plots) draw_plots(python, "plot_sweep.py", {folder.root().string()});
  if (report) write_folder_report(folder.root(), folder.root());
  const sweep::StoreCounts counts = sweep::count_runs(store.path());
  const std::int64_t runs = std::stoll(store.fact("runs"));
  if (!quiet) std::printf("results in %s\n", folder.root().string().c_str());
  if (counts.runs < runs || counts.not_passed > 0) {
    throw ChecksFailed("sweep " + folder.root().string() + ": " + std::to_string(counts.not_passed) +
                       " runs failed their checks or could not be done, " + std::to_string(runs - counts.runs) +
                       " of " + std::to_string(runs) + " runs missing" +
                       (counts.runs < runs ? " (a rerun of the sweep runs them)" : "") + " (summary in " +
                       (folder.root() / "summary.csv").string() + ")");
  }
}

void run_plan(const SweepOptions& o) {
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
  if (o.dry_run) {
    // What the sweep would refuse in its folder, found without writing to it.
    folder.refuse_unusable();
    refuse_other_plan(folder, plan, shard);
    dry_run(plan);
    return;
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
    const std::string id = submit_sweep(submission, rollback);
    std::printf("%s\n", id.c_str());
    if (!o.quiet) {
      std::fprintf(stderr, "submitted job %s: %d array tasks; then: quorvane sweep collect %s\n", id.c_str(),
                   submission.shards, root.string().c_str());
    }
    return;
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
      throw ChecksFailed("shard " + shard->label() + " of sweep " + root.string() + ": " +
                         std::to_string(counts.runs - counts.status.pass) + " of " + std::to_string(counts.runs) +
                         " runs failed their checks, could not be done or are missing");
    }
    return;
  }
  sweep::Store store(folder.store().string(), sweep_columns(), plan.canonical_text(), "");
  finish_sweep(store, folder, o.quiet, o.no_plots, o.python, !o.no_report);
}

void collect(const std::string& root_text, bool quiet, bool no_plots, const std::string& python) {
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
  finish_sweep(store, folder, quiet, no_plots, python);
}

// --queue-timeout, checked when the command runs.
void add_queue_timeout(CLI::App* command, double& seconds) {
  command
      ->add_option("--queue-timeout", seconds,
                   "sbatch or squeue not done after this long is killed, and an error [s] (at most 86400)")
      ->capture_default_str();
}

void check_queue_timeout(double seconds) {
  require(std::isfinite(seconds) && seconds > 0.0 && seconds <= 86400.0,
          "--queue-timeout must be a number of seconds in (0, 86400], got " + trace::format_double_decimal(seconds));
}

}  // namespace

void add_sweep_command(CLI::App& app) {
  auto o = std::make_shared<SweepOptions>();
  CLI::App* c = app.add_subcommand(
      "sweep",
      "Run a plan of closed-loop runs (grid axes of simulate's options, Monte Carlo tolerances) on every core,\n"
      "into a SQLite store that a rerun resumes; print and write a summary and plots. Or submit it to Slurm.");
  c->add_option("plan", o->plan, "the plan (TOML)")->check(CLI::ExistingFile);
  c->add_option("-o,--output", o->output, "the sweep's folder (default: sweeps/<plan name>)");
  c->add_option("-j,--jobs", o->workers, "runs at once (default: every core)")->check(CLI::Range(1, 4096));
  c->add_flag("--dry-run", o->dry_run, "check the plan, print the number of runs and the first few, and stop");
  c->add_option("--max-runs", o->max_runs, "refuse a plan of more runs than this")
      ->check(CLI::Range(std::int64_t{1}, sweep::kMaxRuns))
      ->capture_default_str();
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary table");
  c->add_flag("--wait", o->wait, "if another sweep is using the folder, wait for it to end instead of refusing");
  c->add_flag("--keep-waveforms", o->keep_waveforms,
              "write the results folder (waveforms, metrics, plots) of every failing run into <folder>/runs");
  c->add_option("--keep-worst", o->keep_worst, "and of the N runs with the highest THD")->check(CLI::Range(0, 1000000));
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plots")->capture_default_str();
  c->add_flag("--no-plots", o->no_plots, "draw no plots (report.html is still written)");
  c->add_flag("--no-report", o->no_report, "write no report.html for the sweep (kept runs keep theirs)");
  c->add_option("--shard", o->shard, "run only shard i of N (runs i, i + N, ...), into its own store");
  c->add_flag("--slurm", o->slurm,
              "submit the sweep to Slurm as a job array, one shard per task, and print the job id");
  c->add_option("--partition", o->partition, "Slurm partition (default: the cluster's)");
  c->add_option("--array-size", o->array_size, "Slurm array tasks (shards) (default: one per 200 runs)")
      ->check(CLI::Range(1, 100000));
  c->add_option("--cpus-per-task", o->cpus_per_task, "Slurm CPUs per task, the runs each shard runs at once")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  add_queue_timeout(c, o->queue_timeout);
  c->require_subcommand(0, 1);

  auto collect_options =
      std::make_shared<std::tuple<std::string, bool, bool, std::string>>("", false, false, kDefaultPython);
  CLI::App* collect_command =
      c->add_subcommand("collect", "Merge a Slurm sweep's shard stores into its store (idempotent); summary and plots");
  collect_command->add_option("folder", std::get<0>(*collect_options), "the sweep's folder")->required();
  collect_command->add_flag("-q,--quiet", std::get<1>(*collect_options), "print no summary table");
  collect_command->add_flag("--no-plots", std::get<2>(*collect_options), "draw no plots");
  collect_command->add_option("--python", std::get<3>(*collect_options), "Python interpreter with matplotlib")
      ->capture_default_str();
  collect_command->callback([collect_options] {
    const auto& [folder, quiet, no_plots, python] = *collect_options;
    collect(folder, quiet, no_plots, python);
  });

  auto status_options = std::make_shared<std::tuple<std::string, bool, double>>("", false, kDefaultQueueTimeout);
  CLI::App* status_command = c->add_subcommand("status", "Show a Slurm sweep's done, queued and missing shards");
  status_command->add_option("folder", std::get<0>(*status_options), "the sweep's folder")->required();
  status_command->add_flag("--resubmit", std::get<1>(*status_options), "submit the missing shards again");
  add_queue_timeout(status_command, std::get<2>(*status_options));
  status_command->callback([status_options] {
    const auto& [folder, resubmit, queue_timeout] = *status_options;
    check_queue_timeout(queue_timeout);
    if (!sweep_status(folder_path(folder), resubmit, queue_timeout)) {
      throw ChecksFailed("not every shard is done");
    }
  });

  c->callback([o, c] {
    if (!c->get_subcommands().empty()) return;
    if (o->plan.empty()) throw std::invalid_argument("sweep needs a plan file (or the subcommand collect or status)");
    check_queue_timeout(o->queue_timeout);
    // Options the program adds to every command, which the shards of a Slurm job need as well.
    if (const CLI::Option* timeout = c->get_option_no_throw("--call-timeout");
        timeout != nullptr && timeout->count() > 0) {
      o->forwarded = {"--call-timeout", timeout->results().back()};
    }
    run_plan(*o);
  });
}

}  // namespace quorvane::cli
