// The controller library over an input trace: one simuser call per row, the
// nine outputs written as a trace (exact hexadecimal floating point, or the
// shortest decimal), the file put in place only when complete.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::workbench {

struct ReplayOptions {
  std::string library;       // empty: the one built beside this program
  std::optional<double> dt;  // [s]; otherwise the input's "dt" column
  std::string input;
  std::string output;  // "-": standard output; a device or FIFO is written into
  bool quiet = false;
  bool decimal = false;  // shortest round-trip decimal instead of hexadecimal floating point
};

struct TraceReplay {
  std::size_t steps = 0;
  double last_t = 0.0;  // [s]
  std::size_t sampling_calls = 0, pwm1_high = 0, pwm2_high = 0;
  std::string output;  // the output as named in messages
};

// t, then the outputs in slot order.
const std::vector<std::string>& replay_output_columns();

// Throws trace::TraceError for a bad trace or step, naming its line.
TraceReplay replay_trace(const ReplayOptions& options);

}  // namespace quorvane::workbench
