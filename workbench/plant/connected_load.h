// The filter with one load connected, advanced exactly over a host step or a
// part of one. Fixed topologies use the step precomputed for the host step;
// the diode bridge locates each commutation inside the step and continues
// from there in the new conduction mode.
#pragma once

#include "circuit_model.h"
#include "current_integral.h"
#include "linear_step.h"

namespace quorvane::plant {

class ConnectedLoad {
 public:
  // Most commutations located within one step; a bridge that chatters more
  // than this (a state resting on a boundary) continues in the mode at the end.
  static constexpr int kMaxCommutationsPerStep = 8;

  ConnectedLoad(const PowerStageParameters& stage, const LoadParameters& load, double dt);

  // The load is switched in with the filter states x[0], x[1] as they are;
  // its own state starts de-energised.
  void connect(double* x);
  // One host step dt with the bridge voltage vb [V] held.
  void step(double* x, double vb) {
    if (nonlinear_) {
      il_integral_ = advance_bridge(x, vb, dt_, Span::whole_step);
    } else {
      const double start[kMaxStates] = {x[0], x[1], x[2]};
      apply_step(full_step_[0], x, vb);
      il_integral_ = integral_[0].over(start, x, vb, dt_);
    }
  }
  // A part h [s] of a step (a load step between grid points).
  void advance(double* x, double vb, double h);
  // Integral of iL over the last step() or advance() [A s], exact for the held vb.
  double il_integral() const { return il_integral_; }

  // The load's current [A] in state x; inline, as it is asked for at every grid
  // point (the diode bridge's path resistance is sized once, not per call).
  double current(const double* x) const {
    switch (load_.kind) {
      case LoadKind::open:
        return 0.0;
      case LoadKind::resistive:
        return x[1] / load_.R;
      case LoadKind::rl:
        return x[2];
      case LoadKind::nonlinear:
        if (mode_ == BridgeMode::positive) return (x[1] - x[2]) / bridge_resistance_;
        if (mode_ == BridgeMode::negative) return (x[1] + x[2]) / bridge_resistance_;
        return 0.0;
    }
    return 0.0;
  }
  BridgeMode mode() const { return mode_; }
  int commutations() const { return commutations_; }  // located so far

 private:
  // whole_step: h is dt, so the first stretch may use the precomputed full step.
  enum class Span { whole_step, part_of_step };
  // Returns the integral of iL over h [A s].
  double advance_bridge(double* x, double vb, double h, Span span);
  // Time in (0, h] at which the guard c.x first turns positive, from x.
  double locate_commutation(const LinearCircuit& circuit, const double* x, double vb, const double* c, double h) const;

  LoadParameters load_;
  bool nonlinear_;
  double dt_;
  double bridge_resistance_ = 0.0;  // the diode bridge's conducting path [ohm]
  BridgeMode mode_ = BridgeMode::off;
  LinearCircuit circuit_[3];             // per BridgeMode (only [0] for a fixed topology)
  DiscreteStep full_step_[3];            // over dt, per BridgeMode
  InductorCurrentIntegral integral_[3];  // per BridgeMode
  double il_integral_ = 0.0;             // [A s]
  int commutations_ = 0;
};

}  // namespace quorvane::plant
