#include "current_integral.h"

#include <cmath>

namespace quorvane::plant {

InductorCurrentIntegral::InductorCurrentIntegral(const LinearCircuit& c) {
  // w solves A^T w = e0; by cofactors, w_j = C_j0 / det A (the cofactor of entry (j, 0)).
  const auto& a = c.A;
  double det = 0.0;
  if (c.n == 2) {
    det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    w_[0] = a[1][1];
    w_[1] = -a[0][1];
  } else {
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c10 = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    const double c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    det = a[0][0] * c00 + a[1][0] * c10 + a[2][0] * c20;
    w_[0] = c00;
    w_[1] = c10;
    w_[2] = c20;
  }
  const bool invertible = det != 0.0 && std::isfinite(det);
  for (int i = 0; i < c.n; ++i) w_[i] = invertible ? w_[i] / det : std::nan("");
  w_b_ = 0.0;
  for (int i = 0; i < c.n; ++i) w_b_ += w_[i] * c.b[i];
}

}  // namespace quorvane::plant
