/*
 * Sets up the replay subcommand, which feeds a recorded trace to the controller library row by
 * row. Parsing fills a ReplayOptions shared with the subcommand's callback, and the callback
 * passes it to run_replay. There replay_trace does the reading, calling and writing, and the
 * figures it returns are printed as a short summary.
 */
#include "replay_command.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller_columns.h"
#include "parent_watch.h"
#include "trace_replay.h"

namespace quorvane::cli {

using namespace workbench;

namespace {

void run_replay(const ReplayOptions& options) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  const TraceReplay r = replay_trace(options);
  if (!options.quiet) {
    // A trace without rows has steps == 0, so 1.0 stands in as the divisor and the duties stay
    // finite. With 1000 steps of which 250 have leg 1 high, the summary shows 25.00 %.
    const double steps = r.steps > 0 ? static_cast<double>(r.steps) : 1.0;
    // The summary goes to stderr because the output option accepts "-" for standard output, where
    // these lines would end up among the CSV rows.
    std::fprintf(stderr,
                 "replayed %zu steps (t up to %.9g s) of %s into %s\n"
                 "  sampling calls: %zu   gate duty: leg 1 %.2f %%, leg 2 %.2f %%\n",
                 r.steps, r.last_t, options.input.c_str(), r.output.c_str(), r.sampling_calls,
                 100.0 * static_cast<double>(r.pwm1_high) / steps, 100.0 * static_cast<double>(r.pwm2_high) / steps);
  }
}

}  // namespace

void add_replay_command(CLI::App& app) {
  // CLI11 writes into these fields while parsing, after this function has returned, so they cannot
  // be locals. The callback's copy of the pointer keeps them alive as long as the command.
  auto options = std::make_shared<ReplayOptions>();
  CLI::App* command = app.add_subcommand("replay",
                                         "Call simuser once per row of an input trace and write the nine outputs.\n"
                                         "Input columns: " +
                                             trace::header_line(trace::kInputNames) +
                                             " (any order, others ignored), and dt\n"
                                             "unless --dt is given. Output columns: " +
                                             trace::header_line(replay_output_columns()) +
                                             ",\n"
                                             "as exact hexadecimal floating point (--decimal: shortest decimal).");
  command->add_option("--library", options->library,
                      "controller library to load (default: the one built beside this program)");
  command->add_option("--dt", options->dt, "host step [s] (default: the input's dt column)");
  command->add_option("input", options->input, "input trace (CSV)")->required();
  command
      ->add_option("-o,--output", options->output,
                   "output trace (CSV), written only when complete; \"-\" for standard output, and a device or\n"
                   "FIFO is written into")
      ->required();
  command->add_flag("--decimal", options->decimal,
                    "write the shortest decimal numbers that read back as the same doubles (for pandas and\n"
                    "spreadsheets) instead of hexadecimal floating point");
  command->add_flag("-q,--quiet", options->quiet, "print no summary");
  command->callback([options] { run_replay(*options); });
}

}  // namespace quorvane::cli
