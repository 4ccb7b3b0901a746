/*
 * Turns a continuous circuit into its one-step update through a single matrix exponential, and
 * evaluates the circuit's derivative for root searches inside a step.
 */
#include "linear_step.h"

#include "matrix_exponential.h"

namespace quorvane::plant {

DiscreteStep discretise(const LinearCircuit& circuit, double h) {
  const int n = circuit.n;
  SmallMatrix augmented;
  augmented.n = n + 1;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) augmented.m[i][j] = circuit.A[i][j] * h;
    // The input enters as an extra constant state, so gamma comes out of the exponential without
    // inverting A.
    augmented.m[i][n] = circuit.b[i] * h;
  }
  const SmallMatrix e = matrix_exponential(augmented);
  DiscreteStep step;
  step.n = n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) step.phi[i][j] = e.m[i][j];
    step.gamma[i] = e.m[i][n];
  }
  return step;
}

void derivative(const LinearCircuit& circuit, const double* x, double vb, double* dx) {
  for (int i = 0; i < circuit.n; ++i) {
    double sum = circuit.b[i] * vb;
    for (int j = 0; j < circuit.n; ++j) sum += circuit.A[i][j] * x[j];
    dx[i] = sum;
  }
}

}  // namespace quorvane::plant
