/*
 * Refuses a power stage, step count or step size that a run could not use, throwing
 * std::invalid_argument at the first failed check. Ranges of single values are tested before a
 * circuit is built from them, since values that pass alone may still overflow together. The first
 * load is checked this way, and then the stepped load, but only when a load step is set and its
 * time lies inside the run.
 */
#include "parameter_check.h"

#include <cmath>
#include <string>

#include "circuit_model.h"
#include "number_format.h"

namespace quorvane::plant {
namespace {

constexpr auto& decimal = trace::format_double_decimal;  // values in messages

void require_positive(double value, const std::string& what, const char* unit) {
  // NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
  // negatives.
  if (!(value > 0.0 && std::isfinite(value))) {
    throw std::invalid_argument(what + " must be a positive number of " + unit + ", got " + decimal(value));
  }
}

void require_not_negative(double value, const std::string& what, const char* unit) {
  // Zero passes here, which allows a lossless inductor or an ideal diode.
  if (!(value >= 0.0 && std::isfinite(value))) {
    throw std::invalid_argument(what + " must be zero or a positive number of " + unit + ", got " + decimal(value));
  }
}

// Reads only the fields its kind uses, so a bad L in a resistive load goes unreported. `which` is
// a possessive such as "the load's", so that the messages read as sentences.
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
  // Each case above returns, so only a kind not listed there gets here.
  throw std::invalid_argument(which + " has an unknown kind");
}

// Values each positive and finite can still give a circuit whose coefficients
// (1/L, 1/C, R/L, ... times dt) overflow, e.g. L = 1e-320 H: no exact step exists.
void check_coefficients(const PowerStageParameters& stage, const LoadParameters& load, double dt,
                        const std::string& which) {
  // A non-linear load is checked in modes 0 to 2, as each gives its own circuit; the other kinds
  // are checked in mode 0 alone.
  const int modes = load.kind == LoadKind::nonlinear ? 3 : 1;
  for (int mode = 0; mode < modes; ++mode) {
    const LinearCircuit c = make_circuit(stage, load, static_cast<BridgeMode>(mode));
    for (int i = 0; i < c.n; ++i) {
      // dt is already known to be positive, so an infinite or NaN coefficient stays so in the
      // product, and one test covers both. For L = 1e-320 H, 1/L is about 1e320, above a double's
      // limit near 1.8e308.
      bool finite = std::isfinite(c.b[i] * dt);
      for (int j = 0; j < c.n; ++j) finite = finite && std::isfinite(c.A[i][j] * dt);
      if (!finite) {
        throw std::invalid_argument("the filter (L = " + decimal(stage.L) + " H, R_L = " + decimal(stage.R_L) +
                                    " ohm, C = " + decimal(stage.C) + " F) with " + which +
                                    " values gives circuit coefficients beyond the range of numbers");
      }
    }
  }
}

}  // namespace

void check_parameters(const PowerStageParameters& stage, std::int64_t steps, double dt) {
  // Comes first because the coefficient checks and the run's end below are computed from dt.
  require_positive(dt, "the step dt", "seconds");
  if (steps < 1) throw std::invalid_argument("the run must have at least one grid point");
  require_positive(stage.L, "the filter inductance L", "henries");
  require_not_negative(stage.R_L, "the inductor's series resistance R_L", "ohms");
  require_positive(stage.C, "the filter capacitance C", "farads");
  check_load(stage.load, "the load's");
  check_coefficients(stage, stage.load, dt, "the load's");
  // Time of the last grid point: 1001 points at 1 us end at 1 ms. With a single point the end is
  // 0, so no finite step time fits.
  const double end = static_cast<double>(steps - 1) * dt;  // [s]
  // Positive infinity means no load step, and stepped_load is then left unchecked. Negative
  // infinity and NaN go on to the range test and fail it.
  if (std::isinf(stage.load_step_time) && stage.load_step_time > 0.0) return;
  if (!(stage.load_step_time > 0.0 && stage.load_step_time <= end)) {
    throw std::invalid_argument("the load step time must lie inside the run (0, " + decimal(end) + "] s, got " +
                                decimal(stage.load_step_time));
  }
  check_load(stage.stepped_load, "the stepped load's");
  check_coefficients(stage, stage.stepped_load, dt, "the stepped load's");
}

}  // namespace quorvane::plant
