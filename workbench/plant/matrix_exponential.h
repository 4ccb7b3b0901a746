// exp(M) of a small square matrix, for the exact discrete solution of a
// linear circuit over one step.
#pragma once

namespace quorvane::plant {

constexpr int kMaxMatrixOrder = 4;

// A square matrix of order n <= kMaxMatrixOrder, row-major in the top-left corner.
struct SmallMatrix {
  int n = 0;
  double m[kMaxMatrixOrder][kMaxMatrixOrder] = {};
};

// exp(M) by scaling and squaring of a Taylor series: accurate to a few units
// of rounding for any norm (M is scaled until its norm is below 1/4).
SmallMatrix matrix_exponential(const SmallMatrix& a);

}  // namespace quorvane::plant
