/*
 * Registers the simulate subcommand and carries out its single closed-loop run. Parsing fills a
 * shared options object, the subcommand's callback hands it to run_simulate, and run_case does the
 * work, calling back to print the metrics table unless quiet is set. The verdict is looked at
 * last, after the results folder has been announced, so a run that fails its checks still tells
 * the user where its output is. Failure leaves as a ChecksFailed exception.
 */
#include "simulate_command.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "exit_status.h"
#include "metrics_report.h"
#include "number_format.h"
#include "parent_watch.h"
#include "plot_data.h"
#include "run_case.h"
#include "verdict_edges_report.h"

namespace quorvane::cli {
namespace {

using namespace workbench;

// Values in messages: the shortest decimal that reads back as the same double.
constexpr auto& number = trace::format_double_decimal;

// A netlist, when named, takes the place of the load in the title. A non-finite step_time means no
// load step, so that part is dropped. The duration is steps times dt: 1000 steps of 0.001 s give 1
// s.
std::string run_title(const RunSettings& s) {
  const RunOptions& o = s.options;
  std::string title = "quorvane simulate: " + (o.netlist.empty() ? o.load + " load" : "netlist " + o.netlist);
  if (std::isfinite(o.step_time)) title += ", step to " + o.step_to + " at " + number(o.step_time) + " s";
  title +=
      " (" + o.engine + " engine, " + number(static_cast<double>(s.steps) * o.dt) + " s at dt " + number(o.dt) + " s)";
  return title;
}

// The table after the run, printed while the plots draw.
void print_measured(const CaseResult& r) {
  const RunOptions& o = r.settings.options;
  const std::string title = run_title(r.settings) + (r.not_the_library ? "\n  " + r.controller_label : "");
  std::fputs(metrics_table(r.outcome.metrics, r.outcome.verdict, title).c_str(), stdout);
  // The note matters only when plots are drawn and their window could not hold every full-rate
  // row; it sends the reader to the waveforms file for the rest.
  if (!o.no_plots && r.outcome.plot_window_rows_left_out > 0) {
    std::printf(
        "plots: voltage.png and spectrum.png draw the last %lld full-rate rows (%s s); waveforms.%s "
        "holds all of them\n",
        static_cast<long long>(simulation::kMaxPlotWindowRows),
        number(static_cast<double>(simulation::kMaxPlotWindowRows) * o.dt).c_str(), o.waveforms.c_str());
  }
}

}  // namespace

void run_simulate(const RunOptions& options) {
  CaseRequest request;
  request.results_folder = true;
  request.load_as = loader::LoadAs::shared_image;
  request.progress = options.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal;
  if (!options.quiet) request.on_measured = print_measured;
  const CaseResult result = run_case(options, request);
  if (!options.quiet) std::printf("results in %s\n", result.folder.string().c_str());
  // A failed verdict lists every reason, one per line. An inconclusive one is looked at only after
  // passed has held, yet it too ends in ChecksFailed.
  const simulation::Verdict& verdict = result.outcome.verdict;
  if (!verdict.passed) {
    std::string message = "the run failed its checks (results in " + result.folder.string() + "):";
    for (const std::string& reason : verdict.reasons) message += "\n  " + reason;
    throw ChecksFailed(message);
  }
  if (verdict.inconclusive) throw ChecksFailed(inconclusive_message(verdict, result.folder));
}

void add_simulate_command(CLI::App& app) {
  // The options are bound by reference and the callback runs after this function has returned, so
  // the callback's copy of the shared pointer is what keeps them alive.
  auto o = std::make_shared<RunOptions>();
  CLI::App* c = app.add_subcommand(
      "simulate",
      "Run the controller library in closed loop with an inverter power stage (H-bridge, LC filter, load),\n"
      "one simuser call per host step, and write waveforms.csv (its columns in columns.json),\n"
      "waveform_extremes.npy (each decimated row's every-step least and largest values), envelope.csv,\n"
      "metrics.json, load_step.csv after a load step, report.html and plots.");
  add_run_options(*c, *o);
  c->add_option("-o,--output", o->output,
                "results folder (default: runs/<load>[-to-<load>], runs/netlist-<name> for a netlist)");
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plots")->capture_default_str();
  c->add_option("--zoom-at", o->zoom_at,
                "carrier.png: centre its two carrier periods on this time, among the full-rate rows [s] "
                "(default: the peak of vo there)");
  c->add_flag("--no-plots", o->no_plots, "write no plots (report.html is still written)");
  c->add_flag("--no-report", o->no_report, "write no report.html");
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the metrics table");
  c->callback([o, c] {
    // The count separates an option that was typed from one left at its default, even when both
    // give the same value.
    o->load_given = c->count("--load") > 0;
    o->step_to_given = c->count("--step-to") > 0;
    loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
    run_simulate(*o);
  });
}

}  // namespace quorvane::cli
