#include "run_size.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "measurement_window.h"
#include "number_format.h"
#include "run_options.h"

namespace quorvane::workbench {
namespace {

constexpr auto& number = trace::format_double_decimal;

// Bytes per element of each buffer, as the recorders hold them.
constexpr double kWindowBytes = 2.0 * sizeof(double);  // vo and vref
constexpr double kRippleBytes = 2.0 * sizeof(double);  // iL and its fraction of the period
// The settling envelope's, per carrier period of a cycle: a block average, cos and sin of each regulated harmonic.
double envelope_bytes(const RunOptions& o) { return (1.0 + 2.0 * regulated_harmonics(o).size()) * sizeof(double); }

std::string size_text(double bytes) {
  char text[32];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.3g MB", bytes / 1e6);
  }
  return text;
}

// A figure in a message, to six digits (a time on the grid, not its last bits).
std::string short_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

void require_size(double bytes, const std::string& what) {
  if (bytes <= kMaxRunBufferBytes) return;
  throw std::invalid_argument(what + " would take " + size_text(bytes) + ", more than the " + "512 MiB a run may hold");
}

}  // namespace

void check_run_size(const RunOptions& o, std::int64_t steps) {
  const double fr = o.inputs.fr, fsw = o.inputs.fsw, dt = o.dt;
  const int window_cycles = simulation::window_cycles(o.window_cycles, fr);
  // As the recorders count them, in double first so that no size overflows a conversion.
  const double window = std::round(1.0 / (fr * dt) * window_cycles);  // [grid points]
  if (!(window >= 1.0 && window <= static_cast<double>(steps))) {
    throw std::invalid_argument("--duration " + number(o.duration) + " s: the run must last at least the " +
                                std::to_string(window_cycles) + "-cycle analysis window at --fr " + number(fr) +
                                " Hz (" + short_number(window * dt) +
                                " s): give a longer --duration, fewer --window-cycles or a higher --fr");
  }
  require_size(window * kWindowBytes, "the " + std::to_string(window_cycles) + "-cycle analysis window at --fr " +
                                          number(fr) + " Hz and --dt " + number(dt) + " s (" + number(window) +
                                          " grid points)");
  const double periods_per_cycle = std::fmax(1.0, std::round(fsw / fr));
  const double envelope_element_bytes = envelope_bytes(o);
  require_size(periods_per_cycle * envelope_element_bytes, "the settling envelope's " + number(periods_per_cycle) +
                                                               " carrier periods per cycle (--fsw " + number(fsw) +
                                                               " Hz over --fr " + number(fr) + " Hz)");
  const double period_steps = std::fmax(1.0, std::round(1.0 / (fsw * dt))) + 1.0;
  require_size(period_steps * kRippleBytes, "the ripple's carrier period of " + number(period_steps - 1.0) +
                                                " grid points (--fsw " + number(fsw) + " Hz at --dt " + number(dt) +
                                                " s)");
  require_size(window * kWindowBytes + periods_per_cycle * envelope_element_bytes + period_steps * kRippleBytes,
               "the analysis window, the settling envelope and the ripple's carrier period together");
}

}  // namespace quorvane::workbench
