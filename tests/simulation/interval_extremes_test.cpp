// The decimated rows' every-step extremes: a spike of one step shows in its
// row's largest value where the interval means smooth it away (or, past the last
// mean's reach, leave it out); the rows cover every step before the full-rate
// rows, at the run's start and up to the full-rate rows; NaN is skipped, a row of
// nothing but NaN is NaN; blocks of any size give the same rows; the recorder
// writes them into their .npy file and leaves waveforms.csv as it was.
#include "interval_extremes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "folder_table.h"
#include "interval_means.h"
#include "waveform_recorder.h"

namespace quorvane::simulation {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kVoMin = 4, kVoMax = 5, kILoadMin = 8, kILoadMax = 9, kUkMax = 15;  // IntervalExtremes::Row

// Points 0 .. size - 1 with t = k [s], one vector per column; vo a small ripple about 10 V.
struct Signals {
  explicit Signals(std::int64_t size) {
    for (std::int64_t k = 0; k < size; ++k) {
      t.push_back(static_cast<double>(k));
      vref.push_back(-static_cast<double>(k));
      vo.push_back(10.0 + ((k % 4) < 2 ? 1.0 : -1.0));
      il.push_back(0.01 * static_cast<double>(k));
      i_load.push_back(kNan);  // not measured
      vbridge.push_back(0.0);
      vdc.push_back(400.0);
      for (int o = 0; o < QUORVANE_PU_OUTPUTS; ++o) out.push_back(o == QUORVANE_PU_OUT_UK ? 0.5 : 0.0);
    }
  }
  SampleColumns block(std::size_t from, std::size_t count) const {
    SampleColumns c;
    c.first_k = static_cast<std::int64_t>(from);
    c.count = count;
    c.t = &t[from];
    c.vref = &vref[from];
    c.vdc = &vdc[from];
    c.vo = &vo[from];
    c.il = &il[from];
    c.i_load = &i_load[from];
    c.il_step_integral = &i_load[from];
    c.vbridge = &vbridge[from];
    c.out = &out[from * QUORVANE_PU_OUTPUTS];
    return c;
  }
  std::size_t size() const { return t.size(); }
  std::vector<double> t, vref, vo, il, i_load, vbridge, vdc, out;
};

// The extremes of points [0, points) in blocks of `block` points, rows before `end`.
std::vector<IntervalExtremes::Row> extremes_of(const Signals& s, std::int64_t decimation, std::int64_t end,
                                               std::size_t points, std::size_t block = 7) {
  IntervalExtremes extremes(decimation, end);
  std::vector<IntervalExtremes::Row> rows;
  const auto emit = [&](const IntervalExtremes::Row& row) { rows.push_back(row); };
  for (std::size_t from = 0; from < points; from += block) {
    const std::size_t count = std::min(block, points - from);
    extremes.add(s.block(from, count), 0, count, emit);
  }
  extremes.flush(emit);
  return rows;
}

std::vector<IntervalMeans::Row> means_of(const Signals& s, std::int64_t decimation, std::int64_t end) {
  IntervalMeans means(decimation, end);
  std::vector<IntervalMeans::Row> rows;
  const SampleColumns all = s.block(0, static_cast<std::size_t>(end));
  for (std::size_t i = 0; i < all.count; ++i)
    means.add(all, i, [&](const IntervalMeans::Row& row) { rows.push_back(row); });
  means.flush([&](const IntervalMeans::Row& row) { rows.push_back(row); });
  return rows;
}

struct SpikeCase {
  const char* what;
  std::int64_t decimation, end, spike;
  std::vector<std::size_t> rows;  // the rows whose interval holds the spike
};

TEST(IntervalExtremes, ASpikeOfOneStepShowsInItsRowsMaxButNotInTheMeans) {
  const SpikeCase cases[] = {
      {"in the first interval, cut by the run's start", 10, 101, 3, {0}},
      {"exactly half an interval from two rows: in both", 10, 101, 45, {4, 5}},
      {"an odd decimation: the interval's last step", 7, 100, 10, {1}},
      {"the last step before the full-rate rows, past the last mean's reach", 10, 100, 99, {9}},
      {"the last interval cut by the full-rate rows", 10, 93, 92, {9}},
  };
  for (const SpikeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Signals s(c.end + 20);
    s.vo[static_cast<std::size_t>(c.spike)] = 500.0;
    const std::vector<IntervalExtremes::Row> rows =
        extremes_of(s, c.decimation, c.end, static_cast<std::size_t>(c.end));
    const std::vector<IntervalMeans::Row> means = means_of(s, c.decimation, c.end);
    ASSERT_EQ(rows.size(), means.size());  // a row of extremes per decimated row
    for (std::size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      const bool holds = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
      EXPECT_EQ(rows[r][kVoMax], holds ? 500.0 : 11.0);
      EXPECT_EQ(rows[r][kVoMin], 9.0);
      EXPECT_EQ(holds, rows[r][0] <= static_cast<double>(c.spike) && static_cast<double>(c.spike) <= rows[r][1]);
      EXPECT_LT(means[r][2], 100.0);  // vo: the mean smooths the spike away, or never sees it
    }
  }
}

// Each row covers the steps within half an interval of its grid point, the first from the run's start,
// the last up to `end`: every step lies in a row, and each row's extremes are those of its steps.
TEST(IntervalExtremes, TheRowsCoverEveryStepBeforeTheFullRateRows) {
  const std::int64_t layouts[][2] = {{10, 100}, {10, 95}, {7, 100}, {7, 99}, {1, 20}, {2, 21}, {50, 40}, {50, 1013}};
  for (const auto& layout : layouts) {
    const std::int64_t decimation = layout[0], end = layout[1], half = decimation / 2;
    SCOPED_TRACE(std::to_string(decimation) + " " + std::to_string(end));
    Signals s(end + 5);
    for (std::size_t k = 0; k < s.size(); ++k) s.vo[k] = std::sin(0.7 * static_cast<double>(k)) * 100.0;
    const std::vector<IntervalExtremes::Row> rows = extremes_of(s, decimation, end, s.size() - 5);
    ASSERT_EQ(static_cast<std::int64_t>(rows.size()), (end - 1) / decimation + 1);
    std::vector<int> covered(static_cast<std::size_t>(end), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      const std::int64_t k = static_cast<std::int64_t>(r) * decimation;
      const std::int64_t first = std::max<std::int64_t>(0, k - half);
      const std::int64_t last = r + 1 == rows.size() ? end - 1 : k + half;
      EXPECT_EQ(rows[r][0], static_cast<double>(first));
      EXPECT_EQ(rows[r][1], static_cast<double>(last));
      const auto from = s.vo.begin() + first, to = s.vo.begin() + last + 1;
      EXPECT_EQ(rows[r][kVoMin], *std::min_element(from, to));
      EXPECT_EQ(rows[r][kVoMax], *std::max_element(from, to));
      for (std::int64_t j = first; j <= last; ++j) ++covered[static_cast<std::size_t>(j)];
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
  }
}

TEST(IntervalExtremes, NanIsSkippedAndARowOfOnlyNanIsNan) {
  Signals s(100);
  for (std::size_t k = 25; k <= 35; ++k) s.vo[k] = kNan;  // all of row 3's steps, one of row 2's and row 4's
  s.vo[60] = kNan;                                        // the spike-free row 6: one NaN among its values
  s.i_load[72] = -3.5;                                    // measured once only
  const std::vector<IntervalExtremes::Row> rows = extremes_of(s, 10, 100, 100);
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(std::isnan(rows[r][kVoMin]), r == 3);
    EXPECT_EQ(std::isnan(rows[r][kVoMax]), r == 3);
    if (r != 3) EXPECT_EQ(rows[r][kVoMax], 11.0);
    EXPECT_EQ(std::isnan(rows[r][kILoadMin]), r != 7);
    if (r == 7) EXPECT_EQ(rows[r][kILoadMin], -3.5);
    if (r == 7) EXPECT_EQ(rows[r][kILoadMax], -3.5);
    EXPECT_EQ(rows[r][kUkMax], 0.5);  // a controller output
  }
}

TEST(IntervalExtremes, BlocksOfAnySizeGiveTheSameRows) {
  Signals s(1200);
  for (std::size_t k = 0; k < s.size(); ++k)
    s.il[k] = std::cos(0.31 * static_cast<double>(k)) * (k % 97 == 0 ? 9.0 : 1.0);
  s.vo[500] = kNan;
  const std::vector<IntervalExtremes::Row> one = extremes_of(s, 50, 1013, 1013, 1);
  ASSERT_EQ(one.size(), 21u);
  for (const std::size_t block : {3u, 7u, 64u, 256u, 1013u}) {
    SCOPED_TRACE(block);
    const std::vector<IntervalExtremes::Row> rows = extremes_of(s, 50, 1013, 1013, block);
    ASSERT_EQ(rows.size(), one.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(0, std::memcmp(rows[r].data(), one[r].data(), sizeof(double) * rows[r].size())) << "row " << r;
    }
  }
}

// A run that ends before the full-rate rows (a failed one): its open rows are given as they stand.
TEST(IntervalExtremes, ARunEndedEarlyGivesItsOpenRows) {
  Signals s(48);
  s.vo[47] = 77.0;
  const std::vector<IntervalExtremes::Row> rows = extremes_of(s, 10, 1000, 48);
  ASSERT_EQ(rows.size(), 6u);  // k = 0 .. 40, and k = 50's steps 45 .. 47
  EXPECT_EQ(rows[4][1], 45.0);
  EXPECT_EQ(rows[5][0], 45.0);
  EXPECT_EQ(rows[5][1], 47.0);
  EXPECT_EQ(rows[5][kVoMax], 77.0);
}

// The recorder: waveform_extremes.npy beside the rows, a row per decimated row, and waveforms.csv unchanged.
TEST(IntervalExtremes, TheRecorderWritesThemBesideTheRows) {
  const std::int64_t full_rate_from = 400, decimation = 20;
  Signals s(500);
  s.vo[213] = 640.0;  // between rows 200 and 220, half of a decimation interval from neither
  const std::string file = (std::filesystem::path(testing::TempDir()) / "interval_extremes_test.npy").string();
  const auto record = [&](bool extremes) {
    std::ostringstream text;
    WaveformRecorder recorder(text, full_rate_from, decimation);
    if (extremes) recorder.also_extremes_into(file);
    for (std::size_t from = 0; from < s.size(); from += 64)
      recorder.on_block(s.block(from, std::min<std::size_t>(64, s.size() - from)));
    recorder.finish();
    return text.str();
  };
  const std::string plain = record(false);
  const std::string with = record(true);
  EXPECT_EQ(with, plain);
  const std::filesystem::path csv = std::filesystem::path(testing::TempDir()) / "interval_extremes_test.csv";
  std::ofstream(csv, std::ios::binary) << plain;
  const report::Table waveforms = report::read_csv_table(csv);
  const report::Table extremes = report::read_npy_table(file);
  std::filesystem::remove(file);
  std::filesystem::remove(csv);
  ASSERT_EQ(extremes.names, IntervalExtremes::column_names());
  ASSERT_EQ(extremes.rows(), 20u);                     // k = 0, 20, .., 380
  ASSERT_EQ(waveforms.rows(), extremes.rows() + 100);  // and every step from 400
  const std::vector<double>& vo_max = extremes.column("vo_max");
  for (std::size_t r = 0; r < extremes.rows(); ++r) {
    EXPECT_EQ(vo_max[r], r == 11 ? 640.0 : 11.0) << "row " << r;
    EXPECT_LT(waveforms.column("vo")[r], 100.0) << "row " << r;  // the mean rows smooth it away
  }
  EXPECT_EQ(waveforms.column("t")[11], 220.0);
  EXPECT_EQ(extremes.column("t_first")[11], 210.0);
  EXPECT_EQ(extremes.column("t_last")[11], 230.0);
  EXPECT_EQ(extremes.column("t_last").back(), 399.0);
}

}  // namespace
}  // namespace quorvane::simulation
