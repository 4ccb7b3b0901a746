/*
 * Refuses a run's numbers before they reach a simulation, throwing std::invalid_argument at the
 * first fault with the quantity, its unit and the value received. The checks go from the time grid
 * to the filter, the load and last the optional load step, whose time limit is computed from the
 * grid checked before it.
 */
#include "parameter_check.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quorvane::plant {
namespace {

std::string decimal(double value) {
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer is large enough. No
  // terminating zero is written, hence the end pointer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void require_positive(double value, const std::string& what, const char* unit) {
  // The condition is negated so that NaN, for which every comparison is false, is refused as well;
  // isfinite then rules out infinity.
  if (!(value > 0.0 && std::isfinite(value))) {
    throw std::invalid_argument(what + " must be a positive number of " + unit + ", got " + decimal(value));
  }
}

void require_not_negative(double value, const std::string& what, const char* unit) {
  if (!(value >= 0.0 && std::isfinite(value))) {
    throw std::invalid_argument(what + " must be zero or a positive number of " + unit + ", got " +
                                decimal(value));
  }
}

// Only the fields that the load's kind uses are checked, so the others may hold anything.
void check_load(const LoadParameters& load, const std::string& which) {
  switch (load.kind) {
    case LoadKind::open:
      return;
    case LoadKind::resistive:
      require_positive(load.R, which + " resistance R", "ohms");
      return;
    case LoadKind::rl:
      require_positive(load.R, which + " resistance R", "ohms");
      require_positive(load.L, which + " inductance L", "henries");
      return;
    case LoadKind::nonlinear:
      require_positive(load.S, which + " rated apparent power S", "volt-amperes");
      require_positive(load.U, which + " rated voltage U", "volts");
      require_positive(load.f, which + " rated frequency f", "hertz");
      require_not_negative(load.diode_on_resistance, which + " diode on-resistance", "ohms");
      return;
  }
  // Every listed kind has returned above, so only a value outside the enumeration gets here.
  throw std::invalid_argument(which + " has an unknown kind");
}

}  // namespace

const char* load_kind_name(LoadKind kind) {
  switch (kind) {
    case LoadKind::open: return "open";
    case LoadKind::resistive: return "resistive";
    case LoadKind::rl: return "rl";
    case LoadKind::nonlinear: return "nonlinear";
  }
  return "unknown";
}

void check_parameters(const PowerStageParameters& stage, std::int64_t steps, double dt) {
  require_positive(dt, "the step dt", "seconds");
  if (steps < 1) throw std::invalid_argument("the run must have at least one grid point");
  require_positive(stage.L, "the filter inductance L", "henries");
  require_not_negative(stage.R_L, "the inductor's series resistance R_L", "ohms");
  require_positive(stage.C, "the filter capacitance C", "farads");
  check_load(stage.load, "the load's");
  // The first grid point is at t = 0, so 5 steps of 0.5 s end at 2 s. A single step gives an end
  // of 0, which leaves no room for a load step.
  const double end = static_cast<double>(steps - 1) * dt;  // [s]
  // Positive infinity stands for a run without a load step, and stepped_load is then not checked
  // at all.
  if (std::isinf(stage.load_step_time) && stage.load_step_time > 0.0) return;
  if (!(stage.load_step_time > 0.0 && stage.load_step_time <= end)) {
    throw std::invalid_argument("the load step time must lie inside the run (0, " + decimal(end) + "] s, got " +
                                decimal(stage.load_step_time));
  }
  check_load(stage.stepped_load, "the stepped load's");
}

}  // namespace quorvane::plant
