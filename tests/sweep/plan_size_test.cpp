// A plan's size: a range axis stays its definition (values by index, a short
// canonical text however many there are), a plan of too many runs is refused
// as it is read, and a [base] value with a Monte Carlo variation is given once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "plan.h"
#include "sampling.h"

namespace quorvane::sweep {
namespace {

// These tests write small TOML plans to a file, read them back through read_plan and check the
// resulting Plan, its canonical text and the runs that run_point derives from it. The fixture's
// read() is the way in for an accepted plan, and refusal() wraps it to turn a PlanError into its
// message. This function stands in for the program's option table: it says whether an option is a
// number or an integer and gives it a default, which is how cycles comes to reject fractional
// values.
OptionInfo lookup(const std::string& name) {
  if (name == "L") return {OptionKind::number, 1e-3};
  if (name == "C") return {OptionKind::number, 20e-6};
  if (name == "cycles") return {OptionKind::integer, 10.0};
  return {};
}

class PlanSize : public ::testing::Test {
 protected:
  // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
  // file closed before read_plan opens it. A second call in the same test replaces the file's
  // content.
  Plan read(const std::string& text, std::int64_t max_runs = kMaxRuns) {
    std::ofstream(path_) << text;
    return read_plan(path_.string(), lookup, max_runs);
  }
  // Returns the message of the PlanError, or an empty string when the plan is accepted. An
  // exception of another type is not caught and fails the test.
  std::string refusal(const std::string& text, std::int64_t max_runs) {
    try {
      read(text, max_runs);
    } catch (const PlanError& e) {
      return e.what();
    }
    return "";
  }
  // Named after the running test, so tests run as parallel processes do not overwrite each other's
  // plan.
  std::filesystem::path path_ =
      std::filesystem::path(::testing::TempDir()) /
      (std::string("sweep_plan_size_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml");
};

TEST_F(PlanSize, RangeAxisIsItsDefinition) {
  const Plan plan = read("[axes]\nL = { log = [1e-4, 1e-2], count = 1000000 }\nC = [1e-5, 2e-5]\n");
  ASSERT_TRUE(plan.axes[0].range.has_value());
  // A range must not be expanded: the list stays empty and value(i) is computed from the
  // definition.
  EXPECT_TRUE(plan.axes[0].list.empty());
  EXPECT_EQ(plan.axes[0].size(), 1000000);
  // The ends are compared exactly: rounding in the logarithmic formula must not move them off the
  // limits given in the plan.
  EXPECT_EQ(plan.axes[0].value(0).number, 1e-4);
  EXPECT_EQ(plan.axes[0].value(999999).number, 1e-2);
  // Index i of n points lies at i / (n - 1) of the way, on a log scale here: the ratio of the ends
  // is 1e-2 / 1e-4 = 100, raised to 500000 / 999999.
  EXPECT_DOUBLE_EQ(plan.axes[0].value(500000).number, 1e-4 * std::pow(100.0, 500000.0 / 999999.0));
  EXPECT_EQ(plan.grid_points(), 2000000);
  EXPECT_LT(plan.canonical_text().size(), 300u) << plan.canonical_text();
  // Run 2 * 500000 + 1: L's middle value, C's second.
  const RunPoint p = run_point(plan, 1000001);
  ASSERT_EQ(p.assignments.size(), 2u);
  // The last axis varies fastest, so run 1000001 divided by C's 2 values gives L's index 500000,
  // and the remainder 1 gives C's second value.
  EXPECT_EQ(p.assignments[0].value.number, plan.axes[0].value(500000).number);
  EXPECT_EQ(p.assignments[1].value.number, 2e-5);
}

TEST_F(PlanSize, DifferentRangesAreDifferentPlans) {
  const std::string a = read("[axes]\nL = { linear = [1e-3, 2e-3], count = 3 }\n").canonical_text();
  const std::string b = read("[axes]\nL = { linear = [1e-3, 2e-3], count = 4 }\n").canonical_text();
  const std::string c = read("[axes]\nL = { log = [1e-3, 2e-3], count = 3 }\n").canonical_text();
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  // Comments, the order of keys and the spelling of a number (0.001 or 1e-3) must not enter the
  // canonical text.
  EXPECT_EQ(a, read("# the same\n[axes]\nL = { count = 3, linear = [0.001, 0.002] }\n").canonical_text());
}

TEST_F(PlanSize, IntegerRangeValuesAreWholeAndWrittenAsIntegers) {
  const Plan plan = read("[axes]\ncycles = { linear = [2, 20], count = 4 }\n");
  // The step is (20 - 2) / 3 = 6, so index 1 is 8, written without a decimal point.
  EXPECT_EQ(plan.axes[0].value(1).as_argument(), "8");
  // With 5 points the step is 18 / 4 = 4.5, and index 1 falls on 6.5.
  EXPECT_NE(refusal("[axes]\ncycles = { linear = [2, 20], count = 5 }\n", kMaxRuns).find("must be an integer, got 6.5"),
            std::string::npos);
}

TEST_F(PlanSize, TooManyRunsAreRefusedAsTheAxesAreRead) {
  struct Case {
    const char* plan;
    std::int64_t max_runs;
    const char* refusal;  // "" when accepted
  };
  // The limit itself is allowed: 1000 * 1000 runs pass and 1000 * 1001 do not, unless the limit is
  // raised to exactly 1001000. Samples multiply the runs as an axis does, and the entry named is
  // the one whose reading passes the limit, so the last two cases differ only in which section
  // comes first.
  const Case cases[] = {
      {"[axes]\nL = { linear = [1, 2], count = 1000 }\nC = { linear = [1, 2], count = 1000 }\n", kDefaultMaxRuns, ""},
      {"[axes]\nL = { linear = [1, 2], count = 1000 }\nC = { linear = [1, 2], count = 1001 }\n", kDefaultMaxRuns,
       ":3: C: the plan has more than 1000000 runs: give --max-runs N (up to 100000000) to run more"},
      {"[axes]\nL = { linear = [1, 2], count = 1000 }\nC = { linear = [1, 2], count = 1001 }\n", 1001000, ""},
      {"[axes]\nL = { linear = [1, 2], count = 1000000 }\nC = { linear = [1, 2], count = 1000000 }\n"
       "cycles = { linear = [1, 1000000], count = 1000000 }\n",
       kMaxRuns, ":3: C: the plan has more than 100000000 runs"},
      {"[monte_carlo]\nsamples = 1000\nL = { uniform_percent = 5 }\n[axes]\nC = { linear = [1, 2], count = 1001 }\n",
       kDefaultMaxRuns, ":5: C: the plan has more than 1000000 runs"},
      {"[axes]\nC = { linear = [1, 2], count = 1001 }\n[monte_carlo]\nsamples = 1000\nL = { uniform_percent = 5 }\n",
       kDefaultMaxRuns, ":4: monte_carlo.samples: the plan has more than 1000000 runs"},
  };
  for (const Case& c : cases) {
    const std::string why = refusal(c.plan, c.max_runs);
    // An empty text would be found in every message, so acceptance needs its own exact comparison.
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(why, "") << c.plan;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.plan << "\n" << why;
    }
  }
}

TEST_F(PlanSize, BaseValueOfAVariationIsItsNominalGivenOnce) {
  const Plan plan = read("[base]\nL = 2e-3\nC = 3e-5\n[monte_carlo]\nsamples = 3\nL = { uniform_percent = 10 }\n");
  const RunPoint p = run_point(plan, 1);
  // Two assignments, not three: the base value of L only centres its variation and is not passed
  // as well.
  ASSERT_EQ(p.assignments.size(), 2u);
  EXPECT_EQ(p.assignments[0].name, "C");
  EXPECT_EQ(p.assignments[1].name, "L");
  // 10 % of the base value 2e-3 is 2e-4. A draw around the default 1e-3 from lookup() would reach
  // 1.1e-3 at most and fail here.
  EXPECT_NEAR(p.assignments[1].value.number, 2e-3, 2e-4);
}

}  // namespace
}  // namespace quorvane::sweep
