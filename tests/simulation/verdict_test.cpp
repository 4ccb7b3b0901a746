// The verdict on a run: each check fails on its own figure and no other, and
// the recorder finds the NaN a run leaves in its signals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "angles.h"
#include "regulated_run.h"
#include "run_metrics.h"
#include "run_verdict.h"

namespace quorvane::simulation {
namespace {

TEST(RunVerdict, EachCheckFailsOnItsOwnFigure) {
  struct Case {
    const char* check;  // the one check that does not hold
    bool fails_run;     // false: a warning, the run passes
    std::function<void(RunMetrics&, RunConditions&)> spoil;
    const char* also = "";  // a check that goes with it
  };
  const Case cases[] = {
      {"finite_signals", true,
       [](RunMetrics& m, RunConditions&) {
         m.non_finite.push_back({"vo", 3});
       }},
      {"finite_metrics", true, [](RunMetrics& m, RunConditions&) { m.fundamental_amplitude = NAN; }},
      {"bounded", true, [](RunMetrics& m, RunConditions&) { m.peak_vo = 801.0; }},
      {"not_growing", true, [](RunMetrics& m, RunConditions&) { m.peak_vo_last_cycle = 1.26 * 330.0; }},
      {"settles", true,
       [](RunMetrics& m, RunConditions&) {
         m.settling_time.reset();
         m.final_tracking_error = 14.1;
       },
       "settled_before_window"},
      {"settled_before_window", false, [](RunMetrics& m, RunConditions&) { m.settling_time = 0.31; }},
      {"tracks_reference", true, [](RunMetrics& m, RunConditions&) { m.fundamental_amplitude = 304.7; }},
      {"tracks_reference", true, [](RunMetrics& m, RunConditions&) { m.fundamental_phase = 1.2; }},  // 6.5 V off
      {"thd", true, [](RunMetrics& m, RunConditions&) { m.thd50 = 8.01; }},
      {"no_overmodulation", false, [](RunMetrics& m, RunConditions&) { m.peak_m = 1.02; }},
      // h5 above IEEE 519's 5 % but within IEC 61000-2-2's 6 %; h27 above IEC's 0.2 % only.
      {"harmonics_ieee519", true,
       [](RunMetrics& m, RunConditions&) {
         m.harmonic_limits = {{3, 0.1, 5.0, 5.0}, {5, 5.01, 5.0, 6.0}};
       }},
      {"harmonics_iec61000_2_2", false,
       [](RunMetrics& m, RunConditions&) {
         m.harmonic_limits = {{3, 0.1, 5.0, 5.0}, {27, 0.21, 5.0, 0.2}};
       }},
      {"load_step_class", false, [](RunMetrics& m, RunConditions&) { m.load_step.emplace().best_class = 0; }},
      {"tuned_control_period", false, [](RunMetrics&, RunConditions& c) { c.fsw = 20000.0; }},
      {"tuned_control_period", false, [](RunMetrics&, RunConditions& c) { c.dt = 3e-6; }},  // 33 calls: 99 us
      {"tuned_fundamental", false, [](RunMetrics&, RunConditions& c) { c.fr = 60.0; }},
  };
  const Verdict regulated = judge_run(regulated_run(), RunConditions{});
  ASSERT_TRUE(regulated.passed);
  ASSERT_TRUE(regulated.settled);
  ASSERT_TRUE(regulated.warnings.empty()) << regulated.warnings.front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    RunMetrics m = regulated_run();
    RunConditions conditions;
    c.spoil(m, conditions);
    const Verdict v = judge_run(m, conditions);
    EXPECT_EQ(v.passed, !c.fails_run);
    EXPECT_EQ(v.reasons.size(), c.fails_run ? 1u : 0u);
    EXPECT_EQ(v.warnings.size(), c.fails_run ? 0u : 1u);
    for (const VerdictCheck& check : v.checks) {
      EXPECT_EQ(check.holds, check.name != c.check && check.name != c.also) << check.name;
      EXPECT_EQ(check.holds, check.message.empty()) << check.name;
    }
  }
}

TEST(RunVerdict, ARunStillSettlingIsNotFailedBeforeItsAllowance) {
  // A load step 0.05 s before the end: not settled yet, a warning, no failure.
  RunMetrics m = regulated_run();
  m.event_time = 0.45;
  m.settling_time.reset();
  m.final_tracking_error = 8.0;
  RunConditions c;
  c.event_in_window = true;
  Verdict v = judge_run(m, c);
  EXPECT_TRUE(v.passed);
  EXPECT_FALSE(v.settled);
  EXPECT_EQ(v.warnings.size(), 1u);  // not settled
  // The step inside the window: its steady-state figures are refused, the run inconclusive.
  EXPECT_TRUE(v.inconclusive);
  EXPECT_EQ(v.undecided.size(), 1u);
  EXPECT_FALSE(v.steady_state_refused.empty());
  // Past the allowance it fails, and the failure is not repeated as a warning.
  m.event_time = 0.5 - kSettlingAllowance;
  v = judge_run(m, c);
  EXPECT_FALSE(v.passed);
  EXPECT_FALSE(v.settled);
  EXPECT_EQ(v.warnings.size(), 0u);
  EXPECT_EQ(v.undecided.size(), 1u);  // the step inside the window
}

TEST(MetricsRecorder, CountsNonFiniteSignalsButNotAnUnmeasuredLoadCurrent) {
  MetricsSettings settings;
  settings.steps = 40000;  // 2 cycles
  settings.window_cycles = 1;
  MetricsRecorder metrics(settings, 100e-6);
  for (std::int64_t k = 0; k < settings.steps; ++k) {
    GridSample s;
    s.k = k;
    s.t = static_cast<double>(k) * settings.dt;
    s.vdc = 400.0;
    s.vref = 311.0 * std::sin(kTwoPi * 50.0 * s.t);
    s.plant.vo = k % 1000 == 7 ? NAN : s.vref;
    s.plant.i_load = NAN;  // as an engine without a load-current probe gives it
    s.out[QUORVANE_PU_OUT_UK] = k == 5 ? INFINITY : 0.0;
    metrics.on_sample(s);
  }
  const RunMetrics m = metrics.result();
  EXPECT_FALSE(m.load_current_measured);
  ASSERT_EQ(m.non_finite.size(), 2u);
  EXPECT_EQ(m.non_finite[0].signal, "vo");
  EXPECT_EQ(m.non_finite[0].samples, 40);
  EXPECT_EQ(m.non_finite[1].signal, "uk");
  EXPECT_EQ(m.non_finite[1].samples, 1);
  EXPECT_NEAR(m.peak_vo, 311.0, 1e-6);  // the NaN points drop out of the peaks
  const Verdict v = judge_run(m, RunConditions{});
  EXPECT_FALSE(v.passed);
  ASSERT_FALSE(v.reasons.empty());
  EXPECT_NE(v.reasons[0].find("vo at 40 grid points, uk at 1 grid points"), std::string::npos) << v.reasons[0];
}

}  // namespace
}  // namespace quorvane::simulation
