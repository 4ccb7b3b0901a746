// The exact discrete solution of a linear circuit over a step h with the
// bridge voltage held: x(t + h) = phi x(t) + gamma vb.
#pragma once

#include "circuit_model.h"

namespace quorvane::plant {

struct DiscreteStep {
  int n = 2;
  double phi[kMaxStates][kMaxStates] = {};
  double gamma[kMaxStates] = {};
};

// From exp([[A, b], [0, 0]] h) = [[phi, gamma], [0, 1]].
DiscreteStep discretise(const LinearCircuit& circuit, double h);

// x <- phi x + gamma vb, for a circuit of N states.
template <int N>
inline void apply_step(const DiscreteStep& step, double* x, double vb) {
  double next[N];
  for (int i = 0; i < N; ++i) {
    double sum = step.gamma[i] * vb;
    for (int j = 0; j < N; ++j) sum += step.phi[i][j] * x[j];
    next[i] = sum;
  }
  for (int i = 0; i < N; ++i) x[i] = next[i];
}

inline void apply_step(const DiscreteStep& step, double* x, double vb) {
  if (step.n == 2) {
    apply_step<2>(step, x, vb);
  } else {
    apply_step<3>(step, x, vb);
  }
}

// dx/dt of the circuit at x.
void derivative(const LinearCircuit& circuit, const double* x, double vb, double* dx);

}  // namespace quorvane::plant
