/*
 * Sets up the response subcommand, which measures the regulator's frequency response and compares
 * it with the predicted one. The callback gives the parsed options to run_response, which attaches
 * a summary printer to a copy of them and starts run_response_analysis. The analysis hands its
 * figures to that printer through on_measured, and its return value supplies the folder named in
 * the last line.
 */
#include "response_command.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller_library.h"
#include "design_options.h"
#include "loop_figures.h"
#include "number_format.h"
#include "option_checks.h"
#include "parent_watch.h"
#include "response_amplitude.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "response_measurement.h"
#include "response_analysis.h"
#include "trace_csv.h"
#include "controller_choice.h"

namespace quorvane::cli {

using namespace workbench;
namespace {

void print_summary(const ResponseOptions& o, std::size_t frequencies, const std::vector<double>& peaks,
                   const ResponseDifference& worst) {
  std::printf("quorvane response: rd to uk, %zu frequencies from %g to %g Hz, measured through %s\n", frequencies,
              o.from, o.to, o.controller.label().c_str());
  std::printf("  resonant peaks [Hz]:");
  // The peaks follow the heading on one line, so an empty list leaves the heading by itself.
  for (const double f : peaks) std::printf(" %.4f", f);
  std::printf("\n  largest difference measured - predicted: %.3g dB, %.3g deg\n", worst.gain, worst.phase);
}

void run_response(const ResponseOptions& o) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  // The options arrive const, so the hook is set on a copy.
  ResponseOptions options = o;
  if (!o.quiet) {
    // The hook refers to the caller's o, which outlives the analysis call below. With --quiet no
    // hook is attached here, so print_summary does not run.
    options.on_measured = [&o](const ResponseAnalysis& r) { print_summary(o, r.frequencies.size(), r.peaks, r.worst); };
  }
  const ResponseAnalysis result = run_response_analysis(options);
  if (!o.quiet) std::printf("results in %s\n", result.folder.string().c_str());
}

}  // namespace

void add_response_command(CLI::App& app) {
  auto o = std::make_shared<ResponseOptions>();
  CLI::App* c = app.add_subcommand(
      "response",
      "Measure the regulator's open-loop frequency response (rd to uk) through the library, one fresh\n"
      "library image per frequency, and compare it with the response its coefficient table predicts.\n"
      "Writes response.csv, predicted.csv, response.json and bode.png.");
  add_response_options(*c, *o);
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary");
  c->callback([o] { run_response(*o); });
}

}  // namespace quorvane::cli
