/*
 * Compares matrix_exponential with results known in closed form, then gives it input that has no
 * finite answer. The helper builds inputs and expected results from flat lists, so one table can
 * mix sizes from 2x2 to 4x4. Errors are judged against the largest expected entry, so a bound is
 * relative to the matrix as a whole.
 */
#include "matrix_exponential.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane::plant {
namespace {

SmallMatrix matrix(int n, std::initializer_list<double> values) {
  SmallMatrix m;
  m.n = n;
  int i = 0;
  for (const double v : values) {
    // Values fill the matrix row by row: with n = 3, the value at i = 5 goes to row 1, column 2.
    // The list must hold no more than n * n values.
    m.m[i / n][i % n] = v;
    ++i;
  }
  return m;
}

TEST(MatrixExponential, MatchesClosedForms) {
  struct Case {
    const char* name;
    SmallMatrix a;
    SmallMatrix expected;
    double tolerance;  // relative to the largest entry
  };
  const double e = std::exp(1.0);
  // The nilpotent matrix squares to zero, so its series ends at I + A. A tolerance of 0.0 demands
  // exact equality.
  const Case cases[] = {
      {"zero", matrix(2, {0, 0, 0, 0}), matrix(2, {1, 0, 0, 1}), 0.0},
      {"nilpotent", matrix(2, {0, 1, 0, 0}), matrix(2, {1, 1, 0, 1}), 1e-15},
      {"diagonal, wide spread", matrix(3, {-1, 0, 0, 0, 2, 0, 0, 0, -50}),
       matrix(3, {1 / e, 0, 0, 0, e * e, 0, 0, 0, std::exp(-50.0)}), 1e-13},
      {"small rotation", matrix(2, {0, -0.1, 0.1, 0}),
       matrix(2, {std::cos(0.1), -std::sin(0.1), std::sin(0.1), std::cos(0.1)}), 1e-15},
      {"rotation by 3 rad", matrix(2, {0, -3, 3, 0}),
       matrix(2, {std::cos(3.0), -std::sin(3.0), std::sin(3.0), std::cos(3.0)}), 1e-14},
      {"rotation by 100 rad (many squarings)", matrix(2, {0, -100, 100, 0}),
       matrix(2, {std::cos(100.0), -std::sin(100.0), std::sin(100.0), std::cos(100.0)}), 1e-12},
      {"4x4 block: rotation and nilpotent", matrix(4, {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}),
       matrix(4, {std::cos(2.0), -std::sin(2.0), 0, 0, std::sin(2.0), std::cos(2.0), 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}),
       1e-14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmallMatrix result = matrix_exponential(c.a);
    ASSERT_EQ(result.n, c.a.n);
    // For the wide diagonal the scale is e * e, about 7.39, so the entry exp(-50), near 2e-22, is
    // only held to an absolute 7.4e-13.
    double scale = 0.0;
    for (int i = 0; i < c.a.n; ++i)
      for (int j = 0; j < c.a.n; ++j) scale = std::fmax(scale, std::fabs(c.expected.m[i][j]));
    for (int i = 0; i < c.a.n; ++i) {
      for (int j = 0; j < c.a.n; ++j)
        EXPECT_NEAR(result.m[i][j], c.expected.m[i][j], c.tolerance * scale) << i << "," << j;
    }
  }
}

TEST(MatrixExponential, NonFiniteEntriesGiveNaNNotAnOverflowedCount) {
  // The norm is infinite or NaN: no squaring count exists (the sanitized build checks the arithmetic).
  for (const double bad : {INFINITY, -INFINITY, NAN}) {
    SCOPED_TRACE(bad);
    // One bad entry beside finite ones must turn all four results into NaN, for an infinity too.
    const SmallMatrix result = matrix_exponential(matrix(2, {0, bad, 1, 0}));
    ASSERT_EQ(result.n, 2);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_TRUE(std::isnan(result.m[i][j])) << i << "," << j;
  }
}

}  // namespace
}  // namespace quorvane::plant
