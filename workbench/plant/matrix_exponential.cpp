#include "matrix_exponential.h"

#include <cmath>

namespace quorvane::plant {
namespace {

SmallMatrix product(const SmallMatrix& a, const SmallMatrix& b) {
  SmallMatrix c;
  c.n = a.n;
  for (int i = 0; i < a.n; ++i) {
    for (int j = 0; j < a.n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < a.n; ++k) sum += a.m[i][k] * b.m[k][j];
      c.m[i][j] = sum;
    }
  }
  return c;
}

double max_row_sum(const SmallMatrix& a) {
  double norm = 0.0;
  for (int i = 0; i < a.n; ++i) {
    double row = 0.0;
    for (int j = 0; j < a.n; ++j) row += std::fabs(a.m[i][j]);
    norm = std::fmax(norm, row);
  }
  return norm;
}

}  // namespace

SmallMatrix matrix_exponential(const SmallMatrix& a) {
  // Scaled to a norm of at most 1/4; then as many Taylor terms as leave a
  // remainder below 1e-18 of the result (at most 14 for the norm 1/4; a
  // commutation inside a 1 us step, with a norm near 0.05, needs 9).
  constexpr double kScaledNorm = 0.25;
  constexpr double kRemainder = 1e-18;
  constexpr int kMaxTerms = 18;
  const double norm = max_row_sum(a);
  SmallMatrix result;
  result.n = a.n;
  if (!std::isfinite(norm)) {
    // No exponential to form: NaN throughout, which the run's checks report.
    for (int i = 0; i < a.n; ++i)
      for (int j = 0; j < a.n; ++j) result.m[i][j] = std::nan("");
    return result;
  }
  // A finite norm below 2^1024 needs at most 1026 squarings: the cast is exact.
  int squarings = 0;
  if (norm > kScaledNorm) squarings = static_cast<int>(std::ceil(std::log2(norm / kScaledNorm)));
  const double scale = std::ldexp(1.0, -squarings);
  const double scaled_norm = norm * scale;
  int terms = 1;
  for (double bound = scaled_norm * scaled_norm / 2.0; terms < kMaxTerms && bound > kRemainder; ++terms) {
    bound *= scaled_norm / (terms + 2);
  }

  SmallMatrix scaled = a;
  for (int i = 0; i < a.n; ++i)
    for (int j = 0; j < a.n; ++j) scaled.m[i][j] *= scale;

  // Horner form: I + X (I + X/2 (I + X/3 (...))).
  for (int i = 0; i < a.n; ++i) result.m[i][i] = 1.0;
  for (int term = terms; term >= 1; --term) {
    SmallMatrix next = product(scaled, result);
    for (int i = 0; i < a.n; ++i) {
      for (int j = 0; j < a.n; ++j) next.m[i][j] = next.m[i][j] / term + (i == j ? 1.0 : 0.0);
    }
    result = next;
  }
  for (int s = 0; s < squarings; ++s) result = product(result, result);
  return result;
}

}  // namespace quorvane::plant
