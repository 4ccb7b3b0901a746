// The verdict at its edges, check by check: a run too short for the loop
// model's slowest mode is inconclusive with the duration it needs, a longer
// one oscillates and fails naming the frequency; a step inside the window
// refuses the steady-state figures; overmodulation fails in steady state only;
// the ratings fail above them; a load-step class is not judged from a short record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "regulated_run.h"
#include "run_metrics.h"
#include "run_verdict.h"
#include "verdict_edges.h"

namespace quorvane::simulation {
namespace {

// Not settled: 14.1 V left, 21 V when the window began, the error largest at 570 Hz.
RunMetrics unsettled_run() {
  RunMetrics m = regulated_run();
  m.settling_time.reset();
  m.final_tracking_error = 14.1;
  m.window_start_tracking_error = 21.0;
  m.largest_error_component = ErrorComponent{570.0, 22.0};
  return m;
}

analysis::SlowestMode mode(double pole) {
  return {pole, std::isfinite(std::log(pole)) && pole < 1.0 ? -1e-4 / std::log(pole) : INFINITY};
}

const VerdictCheck* check(const Verdict& v, const std::string& name) {
  for (const VerdictCheck& c : v.checks)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(VerdictEdges, TooShortForTheSlowestModeIsInconclusiveWithTheDurationNeeded) {
  RunConditions c;
  c.slowest_mode = mode(0.999444);  // tau 179.8 ms: 0.703 s from 311 V into the 6.22 V band
  const Verdict v = judge_run(unsettled_run(), c);
  EXPECT_TRUE(v.passed);
  EXPECT_TRUE(v.inconclusive);
  EXPECT_STREQ(verdict_result(v), "inconclusive");
  const double tau = c.slowest_mode->time_constant;
  EXPECT_NEAR(v.needed_duration, tau * std::log(311.0 / 6.22) + 0.02 + 0.2, 1e-12);
  EXPECT_NEAR(v.needed_duration, 0.923, 1e-3);
  ASSERT_EQ(v.undecided.size(), 1u);
  EXPECT_NE(v.undecided[0].find("run at least 0.923 s"), std::string::npos) << v.undecided[0];
}

TEST(VerdictEdges, AnOscillationFailsAndNamesItsFrequency) {
  struct Case {
    const char* name;
    double pole;           // NaN: no model
    double duration;       // [s] of the run
    double window_start;   // error when the window began [V]
    const char* expected;  // in the reason
  };
  const Case cases[] = {
      {"past the slowest mode's time", 0.999444, 1.5, 21.0, "a sustained oscillation at 570.0 Hz"},
      {"an unstable model", 1.0049, 0.5, 21.0, "the loop model is unstable (largest pole 1.00490): a growing"},
      {"growing within the mode's time", 0.999444, 0.5, 10.0, "a growing oscillation at 570.0 Hz"},
      {"no model of the stage", NAN, 0.5, 21.0, "a sustained oscillation at 570.0 Hz"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RunMetrics m = unsettled_run();
    m.window_end = k.duration;
    m.window_start = k.duration - 0.2;
    m.window_start_tracking_error = k.window_start;
    RunConditions c;
    if (!std::isnan(k.pole)) c.slowest_mode = mode(k.pole);
    const Verdict v = judge_run(m, c);
    EXPECT_FALSE(v.passed);
    EXPECT_FALSE(v.inconclusive);
    ASSERT_EQ(v.reasons.size(), 1u);
    EXPECT_NE(v.reasons[0].find(k.expected), std::string::npos) << v.reasons[0];
  }
  // At a harmonic of the reference the error is named as a tracking error there.
  RunMetrics m = unsettled_run();
  m.largest_error_component = ErrorComponent{50.0, 80.0};
  const Verdict v = judge_run(m, RunConditions{});
  ASSERT_FALSE(v.reasons.empty());
  EXPECT_NE(v.reasons[0].find("the error is largest at harmonic 1 of the reference, 50.0 Hz"), std::string::npos);
}

TEST(VerdictEdges, AStepInsideTheWindowRefusesTheSteadyStateFigures) {
  RunMetrics m = regulated_run();
  m.event_time = 0.305;
  m.thd50 = 30.0;                   // over the step: not judged
  m.fundamental_amplitude = 250.0;  // likewise
  RunConditions c;
  c.event_in_window = true;
  const Verdict v = judge_run(m, c);
  EXPECT_TRUE(v.passed);
  EXPECT_TRUE(v.inconclusive);
  EXPECT_FALSE(v.steady_state_refused.empty());
  EXPECT_EQ(check(v, "thd"), nullptr);
  EXPECT_EQ(check(v, "tracks_reference"), nullptr);
  EXPECT_NEAR(v.needed_duration, 0.305 + kSettlingAllowance + 0.2, 1e-12);
}

TEST(VerdictEdges, OvermodulationFailsInSteadyStateAndWarnsInATransient) {
  RunMetrics m = regulated_run();
  m.peak_m = 1.34;  // a transient only
  Verdict v = judge_run(m, RunConditions{});
  EXPECT_TRUE(v.passed);
  ASSERT_EQ(v.warnings.size(), 1u);
  EXPECT_NE(v.warnings[0].find("overmodulation during a transient"), std::string::npos);
  m.peak_m_window = 1.34;  // and in steady state
  v = judge_run(m, RunConditions{});
  EXPECT_FALSE(v.passed);
  ASSERT_EQ(v.reasons.size(), 1u);
  EXPECT_NE(v.reasons[0].find("overmodulation in steady state: peak modulation index 1.340"), std::string::npos);
  EXPECT_TRUE(v.warnings.empty());  // not repeated as a warning
}

TEST(VerdictEdges, APeakAboveARatingFails) {
  RunMetrics m = regulated_run();
  m.ratings.il = {52.46, 0.0137};
  m.ratings.il_peak_is_inrush = true;
  m.ratings.vo = {331.0, 0.155};
  m.ratings.il_max = 60.0;
  m.ratings.vo_max = 400.0;
  EXPECT_TRUE(judge_run(m, RunConditions{}).passed);
  m.ratings.il_max = 40.0;
  Verdict v = judge_run(m, RunConditions{});
  ASSERT_EQ(v.reasons.size(), 1u);
  EXPECT_NE(v.reasons[0].find("52.46 A at 0.0137 s (the non-linear load's inrush"), std::string::npos);
  m.ratings.il_max.reset();
  m.ratings.vo_max = 330.0;
  v = judge_run(m, RunConditions{});
  ASSERT_EQ(v.reasons.size(), 1u);
  EXPECT_NE(v.reasons[0].find("above its rating --vo-max 330 V"), std::string::npos);
}

TEST(VerdictEdges, ALoadStepClassIsNotJudgedFromAShortRecord) {
  analysis::DeviationSeries record;
  record.period_s = 1e-4;
  record.percent.assign(10, 1.0);  // 1 ms, well inside class 1
  analysis::LoadStepFigures f = analysis::judge_load_step(record);
  EXPECT_FALSE(f.class_judged);
  EXPECT_EQ(f.best_class, 0);
  record.percent.assign(1000, 1.0);  // 100 ms: the curves' transient part
  f = analysis::judge_load_step(record);
  EXPECT_TRUE(f.class_judged);
  EXPECT_EQ(f.best_class, 1);
  EXPECT_DOUBLE_EQ(f.curves_span_s, 1.0);
}

}  // namespace
}  // namespace quorvane::simulation
