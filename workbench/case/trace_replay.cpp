/*
 * Feeds each row of a recorded CSV trace to a controller library's entry function and writes the
 * time and the outputs it returns as a new CSV. Options, library and input header are dealt with
 * before the output is opened, and the output is committed after the last row. The step count and
 * the tallies are gathered on the way and returned.
 */
#include "trace_replay.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "controller_columns.h"
#include "controller_library.h"
#include "guarded_call.h"
#include "number_format.h"
#include "output_file.h"
#include "trace_csv.h"

namespace quorvane::workbench {
const std::vector<std::string>& replay_output_columns() {
  // Built once and returned by reference, so the header line and the writer share one column list.
  static const std::vector<std::string> columns = trace::with_output_names({"t"});
  return columns;
}

TraceReplay replay_trace(const ReplayOptions& options) {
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
  // The reader is told which columns matter before the first row is read; the dt column is among
  // them only when it supplies the step.
  input.read_only(used);

  const std::string header = trace::header_line(replay_output_columns());
  // An existing file is replaced only if it is an earlier replay's output.
  trace::OutputFile output(options.output, header);
  trace::CsvWriter writer(output.stream(), replay_output_columns(),
                          options.decimal ? trace::NumberForm::decimal : trace::NumberForm::hex);
  simuser_fn* const simuser = library.entry();

  std::vector<double> row;
  double values[1 + QUORVANE_PU_OUTPUTS];  // t, then the outputs
  // The controller writes straight into the output row, behind the time in values[0], so nothing
  // is copied.
  double* const out = values + 1;
  TraceReplay result;
  // An alias: the row index that gives the time is also the count returned.
  std::size_t& step = result.steps;
  while (input.next_row(row)) {
    const double dt = options.dt ? *options.dt : row[*dt_index];
    // A dt from the options has already passed this test, so a failure here means the column is in
    // use and dt_index is set. Its index counts from 0, so index 4 is reported as column 5.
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
    result.sampling_calls += out[QUORVANE_PU_OUT_MUESTRA] == 1.0;
    result.pwm1_high += out[QUORVANE_PU_OUT_PWM1] == 1.0;
    result.pwm2_high += out[QUORVANE_PU_OUT_PWM2] == 1.0;
    result.last_t = t;
    ++step;
  }
  // Reached only when every row was read and written; an exception in the loop skips it.
  output.commit();
  result.output = output.description();
  return result;
}

}  // namespace quorvane::workbench
