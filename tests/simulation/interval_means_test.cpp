// The decimated rows' interval means: a ripple periodic in the decimation
// interval averages out exactly, a ramp's centred mean is its value at the
// row, the run's start cuts an interval, and a decimation of 1 is the samples.
#include "interval_means.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "grid_sample.h"

namespace quorvane::simulation {
namespace {

using Row = IntervalMeans::Row;

// Rows of `signal` (as vo; vref its negative), decimated by `decimation` before `end`.
std::vector<Row> rows_of(double (*signal)(std::int64_t), std::int64_t decimation, std::int64_t end) {
  IntervalMeans means(decimation, end);
  std::vector<Row> rows;
  for (std::int64_t k = 0; k < end; ++k) {
    GridSample s;
    s.k = k;
    s.t = static_cast<double>(k);
    s.plant.vo = signal(k);
    s.vref = -signal(k);
    s.out[0] = signal(k);  // a controller output: sampled, not averaged
    means.add(columns_of(s), 0, [&](const Row& row) { rows.push_back(row); });
  }
  return rows;
}

double ripple(std::int64_t k) { return 100.0 + ((k % 4) < 2 ? 7.0 : -7.0); }  // period 4 about 100
double ramp(std::int64_t k) { return 0.5 * static_cast<double>(k); }

TEST(IntervalMeans, ARippleOfTheIntervalsPeriodAveragesOut) {
  const std::vector<Row> rows = rows_of(ripple, 4, 41);
  ASSERT_EQ(rows.size(), 11u);  // k = 0, 4, .., 40
  for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r][0], 4.0 * static_cast<double>(r));              // t as sampled
    EXPECT_DOUBLE_EQ(rows[r][2], 100.0);                              // vo: the mean, no ripple left
    EXPECT_DOUBLE_EQ(rows[r][1], -100.0);                             // vref likewise
    EXPECT_EQ(rows[r][7], ripple(4 * static_cast<std::int64_t>(r)));  // the controller output as sampled
  }
}

TEST(IntervalMeans, ARampsCentredMeanIsItsValueAndTheStartCutsTheInterval) {
  const std::vector<Row> rows = rows_of(ramp, 5, 31);  // odd: points within 2 of the row
  ASSERT_EQ(rows.size(), 7u);
  for (std::size_t r = 1; r + 1 < rows.size(); ++r)
    EXPECT_DOUBLE_EQ(rows[r][2], ramp(5 * static_cast<std::int64_t>(r)));
  EXPECT_DOUBLE_EQ(rows[0][2], (ramp(0) + ramp(1) + ramp(2)) / 3.0);     // k = 0: only the points after it
  EXPECT_DOUBLE_EQ(rows[6][2], (ramp(28) + ramp(29) + ramp(30)) / 3.0);  // k = 30, the last point: the points before it
}

TEST(IntervalMeans, ADecimationOfOneIsTheSamples) {
  const std::vector<Row> rows = rows_of(ripple, 1, 9);
  ASSERT_EQ(rows.size(), 9u);
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k][2], ripple(static_cast<std::int64_t>(k)));
}

}  // namespace
}  // namespace quorvane::simulation
