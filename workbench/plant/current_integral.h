// The inductor current's integral over a stretch of the exact solution with
// the bridge voltage held, from the stretch's two end states: integrating
// dx/dt = A x + b vb gives x(h) - x(0) = A (integral of x) + b vb h, so the
// integral of iL is w.(x(h) - x(0)) - (w.b) vb h, with w the first row of A^-1.
#pragma once

#include "circuit_model.h"

namespace quorvane::plant {

class InductorCurrentIntegral {
 public:
  InductorCurrentIntegral() = default;
  // NaN weights when A is singular (no circuit of this stage is).
  explicit InductorCurrentIntegral(const LinearCircuit& circuit);
  // Integral of iL [A s] from state `start` to state `end`, h [s] apart, vb [V] held.
  double over(const double* start, const double* end, double vb, double h) const {
    double sum = -w_b_ * vb * h;
    for (int i = 0; i < kMaxStates; ++i) sum += w_[i] * (end[i] - start[i]);
    return sum;
  }

 private:
  double w_[kMaxStates] = {};  // first row of A^-1 [s], zero beyond the circuit's states
  double w_b_ = 0.0;           // w.b [s / H]
};

}  // namespace quorvane::plant
