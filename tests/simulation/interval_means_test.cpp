// The decimated rows' interval means: a ripple periodic in the decimation
// interval averages out exactly, a ramp's centred mean is its value at the
// row, the run's start cuts an interval, a decimation of 1 is the samples,
// and a block's points added together give, bit for bit, the rows of the
// same points added one at a time.
#include "interval_means.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

TEST(IntervalMeans, ABlocksPointsAddedTogetherGiveThePointByPointRows) {
  // Six columns of irregular values (sums that round), a NaN and an infinity among them.
  constexpr std::int64_t kPoints = 997;
  std::vector<double> columns[6];
  for (int c = 0; c < 6; ++c) {
    for (std::int64_t k = 0; k < kPoints; ++k)
      columns[c].push_back(std::sin(0.37 * static_cast<double>(k + 11 * c)) * 1e3 / 3.0);
  }
  columns[3][500] = std::numeric_limits<double>::quiet_NaN();
  columns[5][120] = std::numeric_limits<double>::infinity();
  std::vector<double> t(kPoints), out(kPoints * QUORVANE_PU_OUTPUTS, 0.25), integral(kPoints, 0.0);
  for (std::int64_t k = 0; k < kPoints; ++k) t[k] = static_cast<double>(k);
  const auto block = [&](std::int64_t from, std::int64_t count) {
    SampleColumns b;
    b.first_k = from;
    b.count = static_cast<std::size_t>(count);
    b.t = &t[from];
    b.vref = &columns[0][from];
    b.vo = &columns[1][from];
    b.il = &columns[2][from];
    b.i_load = &columns[3][from];
    b.vbridge = &columns[4][from];
    b.vdc = &columns[5][from];
    b.il_step_integral = &integral[from];
    b.out = &out[from * QUORVANE_PU_OUTPUTS];
    return b;
  };
  const auto bits = [](const std::vector<Row>& rows) {
    std::vector<std::uint64_t> all;
    for (const Row& row : rows) {
      for (const double v : row) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        all.push_back(b);
      }
    }
    return all;
  };
  for (const std::int64_t decimation : {1, 2, 3, 4, 7, 50, 2000}) {
    for (const std::int64_t end : {kPoints, std::int64_t{601}, std::int64_t{600}}) {
      SCOPED_TRACE(testing::Message() << "decimation " << decimation << ", rows before " << end);
      std::vector<Row> one_by_one, together;
      IntervalMeans single(decimation, end), blocks(decimation, end);
      for (std::int64_t k = 0; k < end; ++k) single.add(block(k, 1), 0, [&](const Row& r) { one_by_one.push_back(r); });
      for (std::int64_t from = 0, size = 1; from < end; from += size, size = size * 3 % 257 + 1) {
        const std::int64_t count = std::min(size, end - from);
        blocks.add_points(block(from, count), 0, static_cast<std::size_t>(count),
                          [&](const Row& r) { together.push_back(r); });
      }
      ASSERT_GT(one_by_one.size(), 0u);
      EXPECT_EQ(bits(together), bits(one_by_one));
    }
  }
}

}  // namespace
}  // namespace quorvane::simulation
