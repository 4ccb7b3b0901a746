// The plan reader's ranges and canonical text, and the runs a plan names: a
// function of the plan and the index alone, with the distributions asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "plan.h"
#include "sampling.h"
#include "summary_statistics.h"

namespace quorvane::sweep {
namespace {

// Options as a command would describe them: L, C, vdc (numbers), cycles (integer), load (text).
OptionInfo lookup(const std::string& name) {
  if (name == "L") return {OptionKind::number, 1e-3};
  if (name == "C") return {OptionKind::number, 20e-6};
  if (name == "vdc") return {OptionKind::number, 400.0};
  if (name == "cycles") return {OptionKind::integer, 10.0};
  if (name == "load") return {OptionKind::text, std::nullopt};
  return {};
}

class PlanFile : public ::testing::Test {
 protected:
  Plan read(const std::string& text) {
    std::ofstream(path_) << text;
    return read_plan(path_.string(), lookup);
  }
  // One file per test: CTest runs the tests side by side.
  std::filesystem::path path_ =
      std::filesystem::path(::testing::TempDir()) /
      (std::string("sweep_plan_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml");
};

TEST_F(PlanFile, RangesHitTheirEndsExactlyAndAxesKeepFileOrder) {
  const Plan plan = read(
      "[axes]\n"
      "load = [\"rl\", \"open\"]\n"
      "L = { log = [1e-4, 1e-2], count = 3 }\n"
      "cycles = { linear = [2, 8], count = 4 }\n");
  ASSERT_EQ(plan.axes.size(), 3u);
  EXPECT_EQ(plan.axes[0].name, "load");
  EXPECT_EQ(plan.axes[1].value(0).number, 1e-4);
  EXPECT_EQ(plan.axes[1].value(plan.axes[1].size() - 1).number, 1e-2);
  EXPECT_NEAR(plan.axes[1].value(1).number, 1e-3, 1e-18);
  std::vector<std::string> cycles;
  for (std::int64_t i = 0; i < plan.axes[2].size(); ++i) cycles.push_back(plan.axes[2].value(i).as_argument());
  EXPECT_EQ(cycles, (std::vector<std::string>{"2", "4", "6", "8"}));
  EXPECT_EQ(plan.run_count(), 24);
}

TEST_F(PlanFile, CanonicalTextFollowsEveryValueButNotTheLayout) {
  const std::string a = read("[base]\nvdc = 400\n[axes]\nL = [1e-3, 2e-3]\n").canonical_text();
  const std::string b = read("# comment\n[axes]\nL = [0.001, 0.002]\n\n[base]\nvdc = 400.0\n").canonical_text();
  const std::string c = read("[base]\nvdc = 400\n[axes]\nL = [1e-3, 2.0000000000000004e-3]\n").canonical_text();
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(PlanFile, RunsAreTheGridInMixedRadixTimesTheSamples) {
  const Plan plan = read(
      "[axes]\nload = [\"rl\", \"open\"]\nvdc = [380, 400, 420]\n"
      "[monte_carlo]\nsamples = 5\nseed = 3\nL = { uniform_percent = 10 }\n");
  ASSERT_EQ(plan.run_count(), 30);
  const RunPoint p = run_point(plan, 4 * 5 + 2);  // grid point 4: load "open", vdc 400
  EXPECT_EQ(p.grid_point, 4);
  EXPECT_EQ(p.sample, 2);
  ASSERT_EQ(p.assignments.size(), 3u);
  EXPECT_EQ(p.assignments[0].value.text, "open");
  EXPECT_EQ(p.assignments[1].value.number, 400.0);
  // The same sample gives the same tolerances at every grid point, and the same again when asked again.
  EXPECT_EQ(p.assignments[2].value.number, run_point(plan, 2).assignments[2].value.number);
  EXPECT_EQ(p.assignments[2].value.number, run_point(plan, 4 * 5 + 2).assignments[2].value.number);
  EXPECT_NE(p.assignments[2].value.number, run_point(plan, 4 * 5 + 3).assignments[2].value.number);
}

// Each distribution over many samples: its bounds, mean and spread.
TEST(Sampling, DistributionsHaveTheirBoundsMeanAndSpread) {
  struct Case {
    Variation v;
    double low, high;  // every sample within
    double mean, sigma;
  };
  const Case cases[] = {
      {{"L", Distribution::uniform_percent, 10.0, std::nullopt, 1e-3, 0},
       0.9e-3,
       1.1e-3,
       1e-3,
       0.1e-3 / std::sqrt(3.0)},
      {{"vdc", Distribution::normal_sigma, 8.0, std::nullopt, 400.0, 0}, 360.0, 440.0, 400.0, 8.0},
      // Cut at 1 sigma, a truncated normal's sigma is 0.5376 of the untruncated one.
      {{"C", Distribution::normal_percent, 5.0, 1.0, 20e-6, 0}, 19e-6, 21e-6, 20e-6, 0.5376 * 1e-6},
  };
  for (const Case& c : cases) {
    std::vector<double> values;
    for (std::int64_t i = 0; i < 20000; ++i) values.push_back(sample_value(c.v, 11, i, 1));
    const Statistics s = statistics(values);
    EXPECT_GE(s.min, c.low) << c.v.name;
    EXPECT_LE(s.max, c.high) << c.v.name;
    EXPECT_NEAR(s.mean, c.mean, 4.0 * c.sigma / std::sqrt(20000.0)) << c.v.name;
    EXPECT_NEAR(s.sigma, c.sigma, 0.03 * c.sigma) << c.v.name;
  }
  const Variation v{"L", Distribution::uniform_percent, 10.0, std::nullopt, 1e-3, 0};
  EXPECT_NE(sample_value(v, 11, 0, 1), sample_value(v, 12, 0, 1));
  EXPECT_NE(sample_value(v, 11, 0, 1), sample_value(v, 11, 0, 2));
}

TEST(Statistics, QuantilesInterpolateAsNumpyDoesAndSkipNonFinite) {
  const Statistics s = statistics({4.0, NAN, 1.0, 3.0, 2.0, INFINITY});
  EXPECT_EQ(s.count, 4u);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  EXPECT_DOUBLE_EQ(s.sigma, std::sqrt(5.0 / 3.0));
  EXPECT_DOUBLE_EQ(s.q01, 1.03);  // numpy.percentile([1, 2, 3, 4], 1)
  EXPECT_DOUBLE_EQ(s.q99, 3.97);
}

}  // namespace
}  // namespace quorvane::sweep
