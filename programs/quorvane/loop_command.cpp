/*
 * Puts the `loop` subcommand on the command line and takes a run from parsed options to the
 * process's exit status. CLI11 fills a shared LoopOptions, and the subcommand's callback hands it
 * to run_loop. The analysis gives its judgement to on_judged for the printed summary, then returns
 * a LoopAnalysis for the final check. A failing judgement leaves as ChecksFailed, which main turns
 * into exit 1, so that check comes after the analysis has returned.
 */
#include "loop_command.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "design_options.h"
#include "exit_status.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_analysis.h"
#include "loop_setup.h"
#include "loop_poles.h"
#include "loop_report.h"
#include "number_format.h"
#include "option_checks.h"
#include "parent_watch.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "response_amplitude.h"
#include "results_folder.h"
#include "trace_csv.h"

namespace quorvane::cli {

using namespace workbench;
namespace {

constexpr auto& number = trace::format_double_decimal;

void print_summary(const LoopOptions& o, const std::vector<double>& frequencies, const LoopJudgement& judgement) {
  std::printf("quorvane loop: %s - voltage loop, L %s H, C %s F, %s load; %s\n", judgement.headline().c_str(),
              number(o.setup.stage.L).c_str(), number(o.setup.stage.C).c_str(), o.setup.load.c_str(),
              o.setup.controller.label().c_str());
  print_judgement(stdout, judgement);
  // Without a measurement there are no differences to print. What follows calls front() and
  // back(), so a measured judgement must come with at least one frequency.
  if (!judgement.measured) {
    std::printf("  not measured: the closed loop is unstable\n");
    return;
  }
  std::printf("  largest difference measured - predicted over %zu frequencies, %g to %g Hz:\n", frequencies.size(),
              frequencies.front(), frequencies.back());
  std::printf("    loop gain %.3f dB, %.2f deg; closed loop %.3f dB, %.2f deg; output impedance %.3f dB, %.2f deg\n",
              judgement.loop.gain, judgement.loop.phase, judgement.closed.gain, judgement.closed.phase,
              judgement.impedance.gain, judgement.impedance.phase);
  std::printf("    %s the tolerance of %g dB and %g deg\n", judgement.agrees() ? "within" : "BEYOND", kAgreementGain,
              kAgreementPhase);
}

// Exit 1 when the loop is unstable, or when the measurement does not confirm the model's margins.
void fail_unless_margins_hold(const LoopJudgement& judgement, const std::filesystem::path& folder) {
  // Stability is tested first: an unstable loop is reported by its pole radius, not as a
  // disagreement between measurement and model.
  if (!judgement.stable) {
    throw ChecksFailed("the loop is unstable: its closed-loop poles reach " + number(judgement.radius) +
                       " (results in " + folder.string() + ")");
  }
  if (!judgement.margins_hold()) {
    throw ChecksFailed("the measurement through the controller disagrees with the model beyond " +
                       number(kAgreementGain) + " dB or " + number(kAgreementPhase) +
                       " deg: the model's margins are not the result (results in " + folder.string() + ")");
  }
}

void run_loop(const LoopOptions& o) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  LoopOptions options = o;
  // The summary hook goes on a copy because o is const. The lambda holds o by reference, which is
  // sound while the hook is called within run_loop_analysis, as o outlives that call.
  if (!o.quiet) options.on_judged = [&o](const LoopAnalysis& r) { print_summary(o, r.frequencies, r.judgement); };
  const LoopAnalysis result = run_loop_analysis(options);
  if (!o.quiet) std::printf("results in %s\n", result.folder.string().c_str());
  // This may throw, so it stays last: the folder line is already printed by then. In a quiet run
  // the exception's text still names the folder.
  fail_unless_margins_hold(result.judgement, result.folder);
}
}  // namespace

void add_loop_command(CLI::App& app) {
  // Parsing happens after this function has returned, and CLI11 then writes through references
  // into the options. The callback's copy of the shared_ptr keeps them alive until then.
  auto o = std::make_shared<LoopOptions>();
  CLI::App* c = app.add_subcommand(
      "loop",
      "The voltage loop around the controller, with the power stage and the call sequence's delays: loop gain\n"
      "and margins, reference to output, output impedance. Measured through the controller in the closed loop\n"
      "(built-in engine; a small sine injected per frequency, DFT over whole periods) beside the discrete model.\n"
      "Writes loop.csv, predicted.csv, loop.json, loop_gain.png, nyquist.png, sensitivity.png, closed_loop.png\n"
      "and output_impedance.png. Exit 1 when the loop is unstable (not measured; no margin given), or when the\n"
      "measurement differs from the model by more than 2 dB or 10 deg (the model's margins are not the result).");
  add_loop_options(*c, *o);
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary");
  c->callback([o] { run_loop(*o); });
}

}  // namespace quorvane::cli
