// A run's page rows with waveform_extremes.npy: each decimated row becomes its interval's least and largest
// value (a pair at its first and last step), the full-rate rows stay as they are, a spike the means smoothed
// away is held, and extremes that do not match the rows are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "waveform_rows.h"

namespace quorvane::report {
namespace {

constexpr double kDt = 1e-6;  // [s]

// 10 decimated rows (every 10 steps, vo their means: 1) and 20 full-rate rows; the extremes of each
// decimated row over steps k - 5 .. k + 5, a spike of 400 V in row 6's.
struct Folder {
  Table rows, extremes;
  Folder() {
    rows.file = "waveforms.csv";
    rows.names = {"t", "vo", "pwm1"};
    rows.columns.assign(3, {});
    extremes.file = "waveform_extremes.npy";
    extremes.names = {"t_first", "t_last", "vo_min", "vo_max"};
    extremes.columns.assign(4, {});
    for (int r = 0; r < 10; ++r) {
      rows.columns[0].push_back(10 * r * kDt);
      rows.columns[1].push_back(1.0);
      rows.columns[2].push_back(r % 2);
      extremes.columns[0].push_back(std::max(0, 10 * r - 5) * kDt);
      extremes.columns[1].push_back((r == 9 ? 99 : 10 * r + 5) * kDt);
      extremes.columns[2].push_back(-2.0);
      extremes.columns[3].push_back(r == 6 ? 400.0 : 3.0);
    }
    for (int k = 100; k < 120; ++k) {
      rows.columns[0].push_back(k * kDt);
      rows.columns[1].push_back(k == 110 ? -50.0 : 0.5);
      rows.columns[2].push_back(1.0);
    }
  }
};

TEST(ExtremesRows, DecimatedRowsBecomeTheirIntervalsLeastAndLargest) {
  const Folder f;
  const WaveformRows means = page_rows(f.rows, {"t", "vo", "pwm1"}, kDt);
  EXPECT_FALSE(means.extremes_before);
  EXPECT_EQ(*std::max_element(means.columns[1].begin(), means.columns[1].end()), 1.0);
  const WaveformRows drawn = page_rows(f.rows, f.extremes, {"t", "vo", "pwm1"}, kDt);
  EXPECT_TRUE(drawn.extremes_before);
  EXPECT_EQ(drawn.rows_in_folder, 30u);
  ASSERT_EQ(drawn.columns[0].size(), 2 * 10u + 20u);
  EXPECT_EQ(drawn.full_rate_from, 20u);
  EXPECT_EQ(drawn.columns[0][20], 100 * kDt);
  const std::vector<double>& t = drawn.columns[0];
  const std::vector<double>& vo = drawn.columns[1];
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
  for (std::size_t r = 0; r < 10; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t[2 * r], f.extremes.columns[0][r]);
    EXPECT_EQ(t[2 * r + 1], f.extremes.columns[1][r]);
    EXPECT_EQ(vo[2 * r], -2.0);
    EXPECT_EQ(vo[2 * r + 1], r == 6 ? 400.0 : 3.0);
    EXPECT_EQ(drawn.columns[2][2 * r], static_cast<double>(r % 2));  // a column without extremes: its row twice
    EXPECT_EQ(drawn.columns[2][2 * r + 1], static_cast<double>(r % 2));
  }
  EXPECT_EQ(vo[20 + 10], -50.0);  // the full-rate rows as they are
  // Bounded to fewer rows: the pairs of pairs still hold the spike.
  const WaveformRows bounded = page_rows(f.rows, f.extremes, {"t", "vo"}, kDt, 16);
  EXPECT_EQ(*std::max_element(bounded.columns[1].begin(), bounded.columns[1].end()), 400.0);
  EXPECT_EQ(*std::min_element(bounded.columns[1].begin(), bounded.columns[1].end()), -50.0);
}

TEST(ExtremesRows, ExtremesThatDoNotMatchTheRowsAreRefused) {
  Folder longer;  // a row more than the decimated ones
  longer.extremes.columns[0].push_back(95 * kDt);
  longer.extremes.columns[1].push_back(104 * kDt);
  longer.extremes.columns[2].push_back(0.0);
  longer.extremes.columns[3].push_back(0.0);
  EXPECT_THROW(page_rows(longer.rows, longer.extremes, {"t", "vo"}, kDt), FolderFileError);
  Folder shifted;  // another decimation's rows
  for (double& t : shifted.extremes.columns[1]) t += 20 * kDt;
  EXPECT_THROW(page_rows(shifted.rows, shifted.extremes, {"t", "vo"}, kDt), FolderFileError);
  Folder nameless;
  nameless.extremes.names[0] = "t0";
  EXPECT_THROW(page_rows(nameless.rows, nameless.extremes, {"t", "vo"}, kDt), FolderFileError);
}

}  // namespace
}  // namespace quorvane::report
