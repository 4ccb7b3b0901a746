/*
 * Advances the filter and its load by the exact solution of the circuit in force, accumulating the
 * inductor current's integral. The constructor prepares a circuit, a full-step solution and
 * integral weights per conduction mode. connect() sets the mode, and advance_bridge() carries it
 * from call to call. That method solves to the end of the stretch and, if the mode there differs,
 * moves to the crossing found by locate_commutation(), switches, and repeats for the remaining
 * time.
 */
#include "connected_load.h"

#include <cmath>

namespace quorvane::plant {
namespace {

int index(BridgeMode mode) { return static_cast<int>(mode); }

// Guards: the positive pair conducts while vo - vd > 0, the negative pair while -vo - vd > 0.
constexpr double kPositiveGuard[kMaxStates] = {0.0, 1.0, -1.0};
constexpr double kNegativeGuard[kMaxStates] = {0.0, -1.0, -1.0};
// Sign-flipped guards for leaving conduction, so that every commutation is a rise through zero and
// one root search serves both directions.
constexpr double kPositiveGuardReversed[kMaxStates] = {0.0, -1.0, 1.0};
constexpr double kNegativeGuardReversed[kMaxStates] = {0.0, 1.0, 1.0};

double dot(const double* c, const double* x) { return c[0] * x[0] + c[1] * x[1] + c[2] * x[2]; }

// Equality counts as off: vo = 10, vd = 10 blocks. The positive pair is tested first, so it wins
// should a negative vd satisfy both conditions.
BridgeMode classify(const double* x) {
  if (x[1] - x[2] > 0.0) return BridgeMode::positive;
  if (-x[1] - x[2] > 0.0) return BridgeMode::negative;
  return BridgeMode::off;
}

}  // namespace

ConnectedLoad::ConnectedLoad(const PowerStageParameters& stage, const LoadParameters& load, double dt)
    : load_(load), nonlinear_(load.kind == LoadKind::nonlinear), dt_(dt) {
  if (nonlinear_) bridge_resistance_ = bridge_path_resistance(load);
  const int modes = nonlinear_ ? 3 : 1;
  for (int m = 0; m < modes; ++m) {
    circuit_[m] = make_circuit(stage, load, static_cast<BridgeMode>(m));
    full_step_[m] = discretise(circuit_[m], dt);
    integral_[m] = InductorCurrentIntegral(circuit_[m]);
  }
}

void ConnectedLoad::connect(double* x) {
  x[2] = 0.0;
  mode_ = nonlinear_ ? classify(x) : BridgeMode::off;
}

void ConnectedLoad::advance(double* x, double vb, double h) {
  il_integral_ = 0.0;
  // Also catches NaN; the state stays as it was and the integral is zero.
  if (!(h > 0.0)) return;
  if (nonlinear_) {
    il_integral_ = advance_bridge(x, vb, h, Span::part_of_step);
  } else {
    const double start[kMaxStates] = {x[0], x[1], x[2]};
    apply_step(discretise(circuit_[0], h), x, vb);
    il_integral_ = integral_[0].over(start, x, vb, h);
  }
}

double ConnectedLoad::advance_bridge(double* x, double vb, double h, Span span) {
  double remaining = h;   // [s]
  double integral = 0.0;  // [A s]
  for (int located = 0;; ++located) {
    const LinearCircuit& circuit = circuit_[index(mode_)];
    double end[kMaxStates] = {x[0], x[1], x[2]};
    if (span == Span::whole_step && located == 0) {
      apply_step<3>(full_step_[index(mode_)], end, vb);
    } else {
      apply_step<3>(discretise(circuit, remaining), end, vb);
    }
    const BridgeMode end_mode = classify(end);
    // At the cap the remaining time is taken in one stretch with the current circuit, which bounds
    // the loop.
    if (end_mode == mode_ || located == kMaxCommutationsPerStep) {
      integral += integral_[index(mode_)].over(x, end, vb, remaining);
      for (int i = 0; i < kMaxStates; ++i) x[i] = end[i];
      mode_ = end_mode;
      return integral;
    }
    // The mode is left within the step: find where, go there, switch.
    BridgeMode next = BridgeMode::off;
    const double* guard = nullptr;
    if (mode_ == BridgeMode::off) {
      next = end_mode;
      guard = end_mode == BridgeMode::positive ? kPositiveGuard : kNegativeGuard;
    } else {
      // Conduction is left to off even when the end state lies in the opposite pair; the next pass
      // then locates that pair's turn-on as a second commutation.
      guard = mode_ == BridgeMode::positive ? kPositiveGuardReversed : kNegativeGuardReversed;
    }
    const double tau = locate_commutation(circuit, x, vb, guard, remaining);
    // Zero means the guard was already positive at the start: the mode switches without moving the
    // state, and the pass still counts towards the cap.
    if (tau > 0.0) {
      const double start[kMaxStates] = {x[0], x[1], x[2]};
      apply_step<3>(discretise(circuit, tau), x, vb);
      integral += integral_[index(mode_)].over(start, x, vb, tau);
    }
    ++commutations_;
    mode_ = next;
    remaining -= tau;
    if (!(remaining > 0.0)) return integral;
  }
}

double ConnectedLoad::locate_commutation(const LinearCircuit& circuit, const double* x, double vb, const double* c,
                                         double h) const {
  // Safeguarded Newton on g(tau) = c.x(tau) over the bracket [lo, hi], with
  // g(lo) <= 0 < g(hi); each x(tau) is the exact solution from x.
  constexpr int kMaxIterations = 60;
  const double tolerance = 1e-12 * h;  // [s]
  double lo = 0.0, hi = h;
  const double g_lo = dot(c, x);
  if (g_lo > 0.0) return 0.0;
  double at[kMaxStates] = {x[0], x[1], x[2]};
  apply_step<3>(discretise(circuit, h), at, vb);
  const double g_hi = dot(c, at);
  // First guess by linear interpolation: guards of -1 and 3 at the ends give tau = h / 4.
  double tau = g_hi > g_lo ? h * (-g_lo) / (g_hi - g_lo) : 0.5 * h;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    double state[kMaxStates] = {x[0], x[1], x[2]};
    apply_step<3>(discretise(circuit, tau), state, vb);
    const double g = dot(c, state);
    if (g > 0.0) {
      hi = tau;
    } else {
      lo = tau;
    }
    double dx[kMaxStates];
    derivative(circuit, state, vb, dx);
    const double slope = dot(c, dx);  // [V/s]
    double next = slope != 0.0 ? tau - g / slope : 0.5 * (lo + hi);
    // A Newton step outside the bracket, or a NaN, falls back to bisection, so the bracket keeps
    // shrinking.
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool converged = std::fabs(next - tau) <= tolerance || hi - lo <= tolerance;
    tau = next;
    if (converged) break;
  }
  // A collapsed bracket: its far end, where the guard is surely crossed.
  return hi - lo <= tolerance ? hi : tau;
}

}  // namespace quorvane::plant
