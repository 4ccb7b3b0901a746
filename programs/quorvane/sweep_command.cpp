/*
 * Declares the sweep command and its collect and status subcommands, and maps their outcomes to
 * output and errors. Each of the three has its own shared option storage, which parsing fills and
 * its callback reads. The sweep callback checks what the parser could not, passes the program-wide
 * call timeout on, and calls run_plan; collect and status go to collect_plan and sweep_status. A
 * failure text in an outcome, or shards not done, becomes ChecksFailed once the rest has been
 * printed.
 */
#include "sweep_command.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "exit_status.h"
#include "number_format.h"
#include "option_checks.h"
#include "results_folder.h"
#include "run_plan.h"
#include "sweep_slurm.h"

namespace quorvane::cli {
namespace {

using namespace workbench;

// --queue-timeout, checked when the command runs.
void add_queue_timeout(CLI::App* command, double& seconds) {
  // Shared by sweep and status, each binding its own variable, so both offer the same option and
  // help text.
  command
      ->add_option("--queue-timeout", seconds,
                   "sbatch or squeue not done after this long is killed, and an error [s] (at most 86400)")
      ->capture_default_str();
}

// Zero, negative, infinite and NaN values are refused, while 86400 itself is accepted. Each
// callback that uses the timeout has to call this first, as the option carries no check of its
// own.
void check_queue_timeout(double seconds) {
  require(std::isfinite(seconds) && seconds > 0.0 && seconds <= 86400.0,
          "--queue-timeout must be a number of seconds in (0, 86400], got " + trace::format_double_decimal(seconds));
}

}  // namespace

void add_sweep_command(CLI::App& app) {
  // Lives as long as the callback that captures it; the options below write straight into its
  // fields.
  auto o = std::make_shared<PlanSettings>();
  CLI::App* c = app.add_subcommand(
      "sweep",
      "Run a plan of closed-loop runs (grid axes of simulate's options, Monte Carlo tolerances) on every core,\n"
      "into a SQLite store that a rerun resumes; print and write a summary and plots. Or submit it to Slurm.");
  // Not marked as required, because collect and status are given without a plan. The callback
  // checks for a missing one.
  c->add_option("plan", o->plan, "the plan (TOML)")->check(CLI::ExistingFile);
  c->add_option("-o,--output", o->output, "the sweep's folder (default: sweeps/<plan name>)");
  c->add_option("-j,--jobs", o->workers, "runs at once (default: every core)")->check(CLI::Range(1, 4096));
  c->add_flag("--dry-run", o->dry_run, "check the plan, print the number of runs and the first few, and stop");
  // CLI::Range takes both bounds as one type, hence the 1 spelled as a 64-bit integer.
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
  // Zero subcommands means running a plan; more than one at a time is refused.
  c->require_subcommand(0, 1);

  // The fields are folder, quiet, no_plots and python. Options bind to them by index and the
  // callback unpacks them by position, so a change of order must be made in all these places.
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
    const PlanOutcome outcome = collect_plan(folder, quiet, no_plots, python);
    if (!outcome.failure.empty()) throw ChecksFailed(outcome.failure);
  });

  // The fields are folder, resubmit and queue timeout, again matched by position.
  auto status_options = std::make_shared<std::tuple<std::string, bool, double>>("", false, kDefaultQueueTimeout);
  CLI::App* status_command = c->add_subcommand("status", "Show a Slurm sweep's done, queued and missing shards");
  status_command->add_option("folder", std::get<0>(*status_options), "the sweep's folder")->required();
  status_command->add_flag("--resubmit", std::get<1>(*status_options), "submit the missing shards again");
  add_queue_timeout(status_command, std::get<2>(*status_options));
  status_command->callback([status_options] {
    const auto& [folder, resubmit, queue_timeout] = *status_options;
    check_queue_timeout(queue_timeout);
    // A false return makes the command fail, so a script can tell from the outcome that shards are
    // still to be done.
    if (!sweep_status(folder_path(folder), resubmit, queue_timeout)) {
      throw ChecksFailed("not every shard is done");
    }
  });

  c->callback([o, c] {
    // CLI11 runs this callback after that of a subcommand too. Without the return, a finished
    // collect or status would go on to complain about a missing plan.
    if (!c->get_subcommands().empty()) return;
    if (o->plan.empty()) throw std::invalid_argument("sweep needs a plan file (or the subcommand collect or status)");
    check_queue_timeout(o->queue_timeout);
    // Options the program adds to every command, which the shards of a Slurm job need as well.
    if (const CLI::Option* timeout = c->get_option_no_throw("--call-timeout");
        timeout != nullptr && timeout->count() > 0) {
      o->forwarded = {"--call-timeout", timeout->results().back()};
    }
    const PlanOutcome outcome = run_plan(*o);
    if (!outcome.slurm_job.empty()) {
      // The job id goes alone to stdout so that a script can capture it; the hint for a person
      // goes to stderr.
      std::printf("%s\n", outcome.slurm_job.c_str());
      if (!o->quiet) {
        std::fprintf(stderr, "submitted job %s: %d array tasks; then: quorvane sweep collect %s\n",
                     outcome.slurm_job.c_str(), outcome.slurm_tasks, outcome.folder.string().c_str());
      }
    }
    if (!outcome.failure.empty()) throw ChecksFailed(outcome.failure);
  });
}

}  // namespace quorvane::cli
