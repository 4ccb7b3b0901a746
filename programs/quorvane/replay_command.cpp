#include "replay_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller_library.h"
#include "guarded_call.h"
#include "output_file.h"
#include "trace_csv.h"

namespace quorvane::cli {
namespace {

const char* const kInputColumns[] = {"fr", "vref", "fsw", "vdc", "vo", "il"};
const std::vector<std::string> kOutputColumns = {"t",      "pwm1", "pwm2",    "uk",       "rd",
                                                 "umi_1k", "ek",   "muestra", "contador", "calculo_u"};

struct ReplayOptions {
  std::string library;
  std::optional<double> dt;  // [s]; otherwise a "dt" column
  std::string input;
  std::string output;
  bool quiet = false;
};

// Shortest decimal that reads back as the same double ("1e-06", not "9.9999999999999995e-07").
std::string decimal(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void run_replay(const ReplayOptions& options) {
  if (options.dt && !(*options.dt > 0.0 && std::isfinite(*options.dt))) {
    throw trace::TraceError("--dt must be a positive number of seconds, got " + decimal(*options.dt));
  }
  loader::ControllerLibrary library(options.library.empty() ? loader::default_library_path() : options.library);
  trace::CsvReader input(options.input);

  std::size_t input_index[6];
  for (int i = 0; i < 6; ++i) input_index[i] = input.column_index(kInputColumns[i]);
  std::optional<std::size_t> dt_index;
  if (!options.dt) {
    if (!input.has_column("dt")) {
      throw trace::TraceError(input.path() + ":1: no --dt given and no \"dt\" column in the header");
    }
    dt_index = input.column_index("dt");
  }
  // Other columns are ignored, whatever they hold.
  std::vector<std::size_t> used(input_index, input_index + 6);
  if (dt_index) used.push_back(*dt_index);
  input.read_only(used);

  std::string header;
  for (const std::string& column : kOutputColumns) header += (header.empty() ? "" : ",") + column;
  // An existing file is replaced only if it is an earlier replay's output.
  trace::OutputFile output(options.output, header);
  trace::CsvWriter writer(output.stream(), kOutputColumns);
  simuser_fn* const simuser = library.entry();

  std::vector<double> row;
  double values[10];
  std::size_t step = 0, sampling_calls = 0, pwm1_high = 0, pwm2_high = 0;
  double last_t = 0.0;
  while (input.next_row(row)) {
    const double dt = options.dt ? *options.dt : row[*dt_index];
    if (!(dt > 0.0 && std::isfinite(dt))) {
      throw trace::TraceError(input.path() + ":" + std::to_string(input.line_number()) + ":" +
                              std::to_string(*dt_index + 1) + ": dt must be a positive number of seconds, got " +
                              decimal(dt));
    }
    double in[6];
    for (int i = 0; i < 6; ++i) in[i] = row[input_index[i]];
    // Time is the step index times the step, never a running sum.
    const double t = static_cast<double>(step) * dt;
    values[0] = t;
    loader::guarded_call(simuser, t, dt, in, values + 1);
    writer.write_row(values);
    sampling_calls += values[7] == 1.0;
    pwm1_high += values[1] == 1.0;
    pwm2_high += values[2] == 1.0;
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
  CLI::App* command = app.add_subcommand(
      "replay",
      "Call simuser once per row of an input trace and write the nine outputs.\n"
      "Input columns: fr,vref,fsw,vdc,vo,il (any order, others ignored), and dt\n"
      "unless --dt is given. Output columns: t,pwm1,pwm2,uk,rd,umi_1k,ek,muestra,\n"
      "contador,calculo_u, as exact hexadecimal floating point.");
  command->add_option("--library", options->library,
                      "controller library to load (default: the one built beside this program)");
  command->add_option("--dt", options->dt, "host step [s] (default: the input's dt column)");
  command->add_option("input", options->input, "input trace (CSV)")->required();
  command->add_option("-o,--output", options->output, "output trace (CSV), written only when complete; \"-\" for standard output, and a device or\n"
                      "FIFO is written into")
      ->required();
  command->add_flag("-q,--quiet", options->quiet, "print no summary");
  command->callback([options] { run_replay(*options); });
}

}  // namespace quorvane::cli
