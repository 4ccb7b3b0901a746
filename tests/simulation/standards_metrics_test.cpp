// The metrics standards and designers use: a load step's deviation against
// IEC 62040-3's classes, each harmonic against IEEE 519 and IEC 61000-2-2,
// and the currents and power of a run, each on cases with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "angles.h"
#include "builtin_engine.h"
#include "controller_library.h"
#include "current_metrics_recorder.h"
#include "grid_sample_row.h"
#include "harmonic_limits.h"
#include "load_step_class.h"
#include "load_step_recorder.h"
#include "run_metrics.h"
#include "waveform_columns.h"

namespace quorvane::simulation {
namespace {

// A deviation record at 0.1 ms per point: `level` [%] over the first `span_s`, then `after`.
analysis::DeviationSeries held(double level, double span_s, double after = 0.0) {
  analysis::DeviationSeries r;
  r.period_s = 1e-4;
  for (int i = 0; i < 3000; ++i) r.percent.push_back((i + 1) * 1e-4 < span_s ? level : after);
  return r;
}

TEST(LoadStepClass, EachClassBoundaryIsWhereItsCurveSaysSo) {
  struct Case {
    const char* name;
    analysis::DeviationSeries record;
    int best_class;          // 0: none
    double class1_breach_s;  // 0: class 1 holds
  };
  const Case cases[] = {
      {"-25 % for 4.9 ms: inside 30 % until 5 ms", held(-25.0, 4.9e-3), 1, 0.0},
      {"-25 % for 5.15 ms: 20 % from 5 ms", held(-25.0, 5.15e-3), 3, 5.1e-3},
      {"-50 % for 0.95 ms: class 2 drops to zero for 1 ms", held(-50.0, 0.95e-3), 2, 1e-4},
      {"-50 % for 1.15 ms: longer than class 2's millisecond", held(-50.0, 1.15e-3), 3, 1e-4},
      {"zero output for 9.95 ms: class 3's transfer", held(-100.0, 9.95e-3), 3, 1e-4},
      {"zero output for 10.15 ms", held(-100.0, 10.15e-3), 0, 1e-4},
      {"+31 % at once: above every class", held(31.0, 0.15e-3), 0, 1e-4},
      {"-15 % until 99.95 ms, then -9 %", held(-15.0, 99.95e-3, -9.0), 1, 0.0},
      {"-15 % until 100.15 ms: 10 % from 100 ms", held(-15.0, 100.15e-3), 0, 100.1e-3},
      {"NaN", held(NAN, 1e-3), 0, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const analysis::LoadStepFigures f = analysis::judge_load_step(c.record);
    EXPECT_EQ(f.best_class, c.best_class);
    ASSERT_EQ(f.curves.size(), 3u);
    EXPECT_EQ(f.curves[0].holds, c.class1_breach_s == 0.0);
    if (c.class1_breach_s == 0.0) continue;
    EXPECT_NEAR(f.curves[0].first_breach_s, c.class1_breach_s, 1e-9);
    const auto at = static_cast<std::size_t>(std::llround(c.class1_breach_s / 1e-4)) - 1;
    EXPECT_EQ(std::isnan(f.curves[0].breach_percent) ? 0.0 : f.curves[0].breach_percent,
              std::isnan(c.record.percent[at]) ? 0.0 : c.record.percent[at]);
  }
}

TEST(LoadStepClass, LargestDeviationAndTheOvershootAfterIt) {
  analysis::DeviationSeries r;
  r.period_s = 1e-4;
  r.percent = {-1.0, -12.0, -25.0, -7.0, 4.0, 8.5, 2.0, -3.0, 0.5};
  const analysis::LoadStepFigures f = analysis::judge_load_step(r);
  EXPECT_EQ(f.max_deviation_percent, -25.0);
  EXPECT_NEAR(f.max_deviation_at_s, 3e-4, 1e-12);
  EXPECT_EQ(f.overshoot_percent, 8.5);
  EXPECT_NEAR(f.record_s, 9e-4, 1e-12);
}

TEST(LoadStepRecorder, AveragesTheDeviationOverCarrierPeriodsFromTheStep) {
  // 10 steps per period, step at k = 25: a 3.11 V sag from k = 25, 6.22 V from k = 40.
  LoadStepRecorder recorder(25, 100, 10, 1e-5, 311.0);
  GridSample s;
  for (std::int64_t k = 0; k < 100; ++k) {
    s.k = k;
    s.vref = 100.0;
    s.plant.vo = 100.0 - (k >= 40 ? 6.22 : k >= 25 ? 3.11 : 50.0 * (k % 2));
    recorder.on_sample(s);
  }
  const auto& r = recorder.deviation();
  ASSERT_EQ(r.percent.size(), 7u);  // whole periods within the run
  EXPECT_NEAR(r.period_s, 1e-4, 1e-18);
  EXPECT_NEAR(r.percent[0], -1.0, 1e-12);  // k = 25 .. 34
  EXPECT_NEAR(r.percent[1], -1.5, 1e-12);  // half and half
  EXPECT_NEAR(r.percent[2], -2.0, 1e-12);
}

TEST(HarmonicLimits, IecCompatibilityLevelsByGroup) {
  struct Case {
    int h;
    double level;  // [%]
  };
  // IEC 61000-2-2:2002 Table 1.
  const Case cases[] = {{2, 2.0},     {3, 5.0},  {4, 1.0},  {5, 6.0},     {6, 0.5},  {7, 5.0},  {8, 0.5},
                        {9, 1.5},     {10, 0.5}, {11, 3.5}, {13, 3.0},    {15, 0.4}, {17, 2.0}, {21, 0.3},
                        {25, 1.2736}, {27, 0.2}, {45, 0.2}, {49, 0.5175}, {50, 0.3}};
  for (const Case& c : cases) EXPECT_NEAR(analysis::iec61000_2_2_level(c.h), c.level, 1e-4) << "h" << c.h;
  EXPECT_TRUE(std::isnan(analysis::iec61000_2_2_level(1)));
  EXPECT_TRUE(std::isnan(analysis::iec61000_2_2_level(51)));
  EXPECT_STREQ(analysis::iec61000_2_2_group(15), "triplen");
  EXPECT_STREQ(analysis::iec61000_2_2_group(25), "odd non-triplen");
  EXPECT_STREQ(analysis::iec61000_2_2_group(50), "even");
}

TEST(HarmonicLimits, RecorderRelatesEachHarmonicToItsLimits) {
  // 5 % of the 300 V fundamental at h5, 0.3 % at h27: the IEEE limit holds at h5 exactly, IEC's level not at h27.
  constexpr double kDt = 1e-5;
  MetricsSettings settings;
  settings.steps = 24000;  // two cycles before the 10-cycle window
  settings.dt = kDt;
  MetricsRecorder recorder(settings, 1e-4);
  GridSample s;
  s.vdc = 400.0;
  for (std::int64_t k = 0; k < settings.steps; ++k) {
    const double w = kTwoPi * 50.0 * static_cast<double>(k) * kDt;
    s.k = k;
    s.t = static_cast<double>(k) * kDt;
    s.vref = 300.0 * std::sin(w);
    s.plant.vo = s.vref + 15.0 * std::sin(5.0 * w) + 0.9 * std::sin(27.0 * w);
    recorder.on_sample(s);
  }
  const RunMetrics m = recorder.result();
  ASSERT_EQ(m.harmonic_limits.size(), 49u);
  const HarmonicLimitRow& h5 = m.harmonic_limits[3];
  const HarmonicLimitRow& h27 = m.harmonic_limits[25];
  EXPECT_EQ(h5.h, 5);
  EXPECT_NEAR(h5.percent, 5.0, 1e-9);
  EXPECT_EQ(h5.ieee519, 5.0);
  EXPECT_EQ(h27.h, 27);
  EXPECT_NEAR(h27.percent, 0.3, 1e-9);
  EXPECT_EQ(h27.iec61000_2_2, 0.2);
}

// Currents with closed forms over whole cycles: vo = V sin, i_load = I sin(. - phi),
// iL = I_L sin(. - theta) plus a triangle of peak to peak P at 10 kHz, and a
// square-wave bridge voltage of +-Vb in phase with vo.
struct Waveform {
  static constexpr double kDt = 1e-6, kW = kTwoPi * 50.0;
  static constexpr double V = 311.0, I = 6.0, phi = 0.6, IL = 7.0, theta = 0.25, P = 2.0, Vb = 400.0;
  static double triangle(std::int64_t k) {  // 100 steps per period, corners on grid points
    const double j = static_cast<double>(k % 100);
    return P * (j < 50 ? j / 50.0 - 0.5 : 1.5 - j / 50.0);
  }
  static double il(std::int64_t k) { return IL * std::sin(kW * static_cast<double>(k) * kDt - theta) + triangle(k); }
  // The exact integral of iL over the step before k (the triangle is linear over each step).
  static double il_integral(std::int64_t k) {
    const double t0 = static_cast<double>(k - 1) * kDt, t1 = static_cast<double>(k) * kDt;
    const double sine = IL / kW * (std::cos(kW * t0 - theta) - std::cos(kW * t1 - theta));
    return sine + 0.5 * (triangle(k - 1) + triangle(k)) * kDt;
  }
};

TEST(CurrentMetricsRecorder, RmsPeakRipplePowerAndPowerFactorOfAKnownWaveform) {
  using W = Waveform;
  constexpr std::int64_t kCycle = 20000, kSteps = 3 * kCycle;  // window: the last two cycles
  for (const bool engine_integral : {true, false}) {
    SCOPED_TRACE(engine_integral ? "exact step integral" : "grid-point values only");
    CurrentMetricsRecorder recorder(kSteps - 2 * kCycle, 100, W::kDt);
    GridSample s;
    for (std::int64_t k = 0; k < kSteps; ++k) {
      const double w = W::kW * static_cast<double>(k) * W::kDt;
      s.k = k;
      s.plant.vo = W::V * std::sin(w);
      s.plant.i_load = W::I * std::sin(w - W::phi);
      s.plant.il = W::il(k);
      s.plant.il_step_integral = engine_integral && k > 0 ? W::il_integral(k) : NAN;
      s.vbridge = k % kCycle < kCycle / 2 ? W::Vb : -W::Vb;
      recorder.on_sample(s);
    }
    const CurrentMetrics c = recorder.result();
    EXPECT_NEAR(c.il_rms, std::sqrt(W::IL * W::IL / 2 + W::P * W::P / 12), 1e-4);
    EXPECT_NEAR(c.ripple_max, W::P, 1e-3);  // the sine bends off the chord by IL w^2 T^2 / 8 = 0.86 mA
    EXPECT_NEAR(c.ripple_mean, W::P, 1e-3);
    EXPECT_EQ(c.ripple_periods, 399);  // whole carrier periods within the window's samples
    EXPECT_NEAR(c.load_rms, W::I / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(c.load_peak, W::I, 1e-6);
    EXPECT_NEAR(c.crest_factor, std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(c.output_power, W::V * W::I * std::cos(W::phi) / 2, 1e-8);
    EXPECT_NEAR(c.power_factor, std::cos(W::phi), 1e-10);
    // Square wave times the sine: 2 Vb IL cos(theta) / pi; the triangle's periods cancel.
    const double bridge = 2.0 * W::Vb * W::IL * std::cos(W::theta) / kPi;
    EXPECT_EQ(c.bridge_power_exact, engine_integral);
    EXPECT_NEAR(c.bridge_power, bridge, engine_integral ? 1e-9 * bridge : 1e-6 * bridge);
  }
}

// Through the library and the built-in engine: what the bridge delivers is the
// load's power plus the inductor's loss, to the stored energy's change over
// the window. Pairing a step's voltage with the next step's current would be
// 30 W off, sampling vbridge il at the grid points 15 W.
TEST(CurrentMetricsRecorder, TheBridgeDeliversTheLoadPowerAndTheInductorLoss) {
  for (const plant::LoadKind load : {plant::LoadKind::resistive, plant::LoadKind::nonlinear}) {
    SCOPED_TRACE(plant::load_kind_name(load));
    loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH, loader::LoadAs::private_copy);  // a fresh state
    constexpr double kDt = 1e-6;
    constexpr std::int64_t kSteps = 300000, kWindow = 200000;
    CurrentMetricsRecorder recorder(kSteps - kWindow, 100, kDt);
    ClosedLoop loop(library.entry(), kDt, ControllerInputs{}, {&recorder});
    plant::PowerStageParameters stage;
    stage.load.kind = load;
    plant::BuiltinEngine().run(stage, kSteps, kDt, loop);
    const CurrentMetrics c = recorder.result();
    EXPECT_TRUE(c.bridge_power_exact);
    EXPECT_GT(c.output_power, 700.0);                                                     // [W] about 1 kVA rated
    EXPECT_NEAR(c.bridge_power - c.output_power, stage.R_L * c.il_rms * c.il_rms, 0.05);  // [W]: 1.2 and 1.7 W
  }
}

TEST(CurrentMetricsRecorder, NoLoadFiguresWithoutALoadCurrent) {
  CurrentMetricsRecorder recorder(0, 100, 1e-6);
  GridSample s;
  s.plant.i_load = NAN;
  for (std::int64_t k = 0; k < 200; ++k) {
    s.k = k;
    s.plant.il = 1.0;
    recorder.on_sample(s);
  }
  const CurrentMetrics c = recorder.result();
  EXPECT_FALSE(c.load_measured);
  EXPECT_TRUE(std::isnan(c.power_factor));
  EXPECT_TRUE(std::isnan(c.crest_factor));
  EXPECT_EQ(c.il_rms, 1.0);
  EXPECT_EQ(c.ripple_max, 0.0);
}

TEST(WaveformColumns, OneMeaningPerColumnOfTheWaveforms) {
  const std::vector<std::string> names = grid_sample_names();
  ASSERT_EQ(static_cast<int>(names.size()), kWaveformColumnCount);
  for (int i = 0; i < kWaveformColumnCount; ++i) {
    EXPECT_EQ(names[static_cast<std::size_t>(i)], kWaveformColumns[i].name);
    EXPECT_STRNE(kWaveformColumns[i].unit, "");
    EXPECT_STRNE(kWaveformColumns[i].meaning, "");
  }
}

}  // namespace
}  // namespace quorvane::simulation
