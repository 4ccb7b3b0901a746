#include "replay_command.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller_columns.h"
#include "controller_library.h"
#include "guarded_call.h"
#include "number_format.h"
#include "output_file.h"
#include "parent_watch.h"
#include "trace_csv.h"

namespace quorvane::cli {

namespace {

// t, then the outputs in slot order.
const std::vector<std::string> kOutputColumns = trace::with_output_names({"t"});

struct ReplayOptions {
  std::string library;
  std::optional<double> dt;  // [s]; otherwise a "dt" column
  std::string input;
  std::string output;
  bool quiet = false;
  bool decimal = false;  // shortest round-trip decimal instead of hexadecimal floating point
};

template <typename Names>
std::string joined(const Names& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ",") + std::string(name);
  return text;
}

void run_replay(const ReplayOptions& options) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  if (options.dt && !(*options.dt > 0.0 && std::isfinite(*options.dt))) {
    throw trace::TraceError("--dt must be a positive number of seconds, got " +
                            trace::format_double_decimal(*options.dt));
  }
  loader::ControllerLibrary library(options.library.empty() ? loader::default_library_path() : options.library);
  trace::CsvReader input(options.input);

  std::size_t input_index[QUORVANE_PU_INPUTS];
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) input_index[i] = input.column_index(trace::kInputNames[i]);
  std::optional<std::size_t> dt_index;
  if (!options.dt) {
    if (!input.has_column("dt")) {
      throw trace::TraceError(input.path() + ":1: no --dt given and no \"dt\" column in the header");
    }
    dt_index = input.column_index("dt");
  }
  // Other columns are ignored, whatever they hold.
  std::vector<std::size_t> used(input_index, input_index + QUORVANE_PU_INPUTS);
  if (dt_index) used.push_back(*dt_index);
  input.read_only(used);

  const std::string header = joined(kOutputColumns);
  // An existing file is replaced only if it is an earlier replay's output.
  trace::OutputFile output(options.output, header);
  trace::CsvWriter writer(output.stream(), kOutputColumns,
                          options.decimal ? trace::NumberForm::decimal : trace::NumberForm::hex);
  simuser_fn* const simuser = library.entry();

  std::vector<double> row;
  double values[1 + QUORVANE_PU_OUTPUTS];  // t, then the outputs
  double* const out = values + 1;
  std::size_t step = 0, sampling_calls = 0, pwm1_high = 0, pwm2_high = 0;
  double last_t = 0.0;
  while (input.next_row(row)) {
    const double dt = options.dt ? *options.dt : row[*dt_index];
    if (!(dt > 0.0 && std::isfinite(dt))) {
      throw trace::TraceError(input.path() + ":" + std::to_string(input.line_number()) + ":" +
                              std::to_string(*dt_index + 1) + ": dt must be a positive number of seconds, got " +
                              trace::format_double_decimal(dt));
    }
    double in[QUORVANE_PU_INPUTS];
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) in[i] = row[input_index[i]];
    // Time is the step index times the step, never a running sum.
    const double t = static_cast<double>(step) * dt;
    values[0] = t;
    loader::guarded_call(simuser, t, dt, in, out);
    writer.write_row(values);
    sampling_calls += out[QUORVANE_PU_OUT_MUESTRA] == 1.0;
    pwm1_high += out[QUORVANE_PU_OUT_PWM1] == 1.0;
    pwm2_high += out[QUORVANE_PU_OUT_PWM2] == 1.0;
    last_t = t;
    ++step;
  }
  output.commit();

  if (!options.quiet) {
    const double steps = step > 0 ? static_cast<double>(step) : 1.0;
    std::fprintf(stderr,
                 "replayed %zu steps (t up to %.9g s) of %s into %s\n"
                 "  sampling calls: %zu   gate duty: leg 1 %.2f %%, leg 2 %.2f %%\n",
                 step, last_t, options.input.c_str(), output.description().c_str(), sampling_calls,
                 100.0 * static_cast<double>(pwm1_high) / steps, 100.0 * static_cast<double>(pwm2_high) / steps);
  }
}

}  // namespace

void add_replay_command(CLI::App& app) {
  auto options = std::make_shared<ReplayOptions>();
  CLI::App* command = app.add_subcommand("replay",
                                         "Call simuser once per row of an input trace and write the nine outputs.\n"
                                         "Input columns: " +
                                             joined(trace::kInputNames) +
                                             " (any order, others ignored), and dt\n"
                                             "unless --dt is given. Output columns: " +
                                             joined(kOutputColumns) +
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
