// The host loop through the real library: one call per grid point, the
// plant's values as measurements, and a regulated output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtin_engine.h"
#include "closed_loop.h"
#include "controller_library.h"
#include "run_metrics.h"

namespace quorvane::simulation {
namespace {

// An entry that records what the host passes and echoes a fixed gate pattern.
struct CallLog {
  std::vector<double> t, dt, vref, vo, il;
};
// The entry is a plain function with no context argument, so it finds its log through this
// pointer, which must be set before the loop runs.
CallLog* g_log = nullptr;
void logging_entry(double t, double dt, double* in, double* out) {
  g_log->t.push_back(t);
  g_log->dt.push_back(dt);
  g_log->vref.push_back(in[QUORVANE_PU_IN_VREF]);
  g_log->vo.push_back(in[QUORVANE_PU_IN_VO]);
  g_log->il.push_back(in[QUORVANE_PU_IN_IL]);
  for (int i = 0; i < QUORVANE_PU_OUTPUTS; ++i) out[i] = 0.0;
  // The size already counts this call: calls 1 to 6 give 1, calls 7 to 13 give 0, calls 14 to 20
  // give 1 again.
  out[QUORVANE_PU_OUT_PWM1] = (g_log->t.size() / 7) % 2 == 0 ? 1.0 : 0.0;  // some switching, so the plant moves
}

// Keeps the plant values the loop reports for each grid point, to be compared index by index with
// those the entry was given.
class PlantEcho : public SampleSink {
 public:
  void on_sample(const GridSample& s) override {
    k.push_back(s.k);
    vo.push_back(s.plant.vo);
    il.push_back(s.plant.il);
  }
  std::vector<std::int64_t> k;
  std::vector<double> vo, il;
};

TEST(ClosedLoop, CallsTheEntryOncePerGridPointWithThatPointsValues) {
  CallLog log;
  g_log = &log;
  constexpr double kDt = 3e-6;  // [s]
  // 5000 steps of 3 µs make 15 ms, three quarters of a 50 Hz cycle, so the reference passes both
  // its peaks.
  constexpr std::int64_t kSteps = 5000;
  ControllerInputs inputs;
  PlantEcho echo;
  ClosedLoop loop(&logging_entry, kDt, inputs, {&echo});
  plant::PowerStageParameters stage;
  plant::BuiltinEngine().run(stage, kSteps, kDt, loop);
  g_log = nullptr;
  ASSERT_EQ(log.t.size(), static_cast<std::size_t>(kSteps));
  for (std::int64_t k = 0; k < kSteps; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Compared exactly: summing dt would gather rounding errors that a single product does not
    // have.
    ASSERT_EQ(log.t[i], static_cast<double>(k) * kDt) << k;  // never a running sum
    ASSERT_EQ(log.dt[i], kDt);
    ASSERT_EQ(echo.k[i], k);
    // Exact equality means the sample for point k carries the very plant state the entry saw at k,
    // not the state one step later.
    ASSERT_EQ(log.vo[i], echo.vo[i]);
    ASSERT_EQ(log.il[i], echo.il[i]);
    ASSERT_NEAR(log.vref[i], 311.0 * std::sin(2.0 * 3.14159265358979323846 * 50.0 * k * kDt), 1e-9);
  }
  // Guards against a plant that stays at zero, where the comparisons of vo and il would hold
  // without showing anything.
  EXPECT_GT(*std::max_element(echo.vo.begin(), echo.vo.end()), 1.0);
}

TEST(ClosedLoop, TheLibraryRegulatesTheDefaultPowerStage) {
  struct Case {
    const char* name;
    plant::LoadKind load;
    double max_thd;  // [%]
  };
  for (const Case& c :
       {Case{"resistive", plant::LoadKind::resistive, 3.0}, Case{"nonlinear", plant::LoadKind::nonlinear, 3.0}}) {
    SCOPED_TRACE(c.name);
    // Declared before the loop that calls its entry, so it is destroyed after it.
    loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH, loader::LoadAs::private_copy);  // a fresh state
    constexpr double kDt = 1e-6;
    // Half a second, or 25 cycles at 50 Hz.
    constexpr std::int64_t kSteps = 500000;
    MetricsSettings settings;
    settings.steps = kSteps;
    MetricsRecorder metrics(settings, 100e-6);
    ClosedLoop loop(library.entry(), kDt, ControllerInputs{}, {&metrics});
    plant::PowerStageParameters stage;
    stage.load.kind = c.load;
    plant::BuiltinEngine().run(stage, kSteps, kDt, loop);
    const RunMetrics m = metrics.result();
    EXPECT_NEAR(m.fundamental_amplitude, 311.0, 0.01 * 311.0);
    EXPECT_NEAR(m.fundamental_phase, 0.0, 0.5);  // [deg]
    EXPECT_LT(m.thd50, c.max_thd);
    // The distortion up to harmonic 50 includes all that counts up to 40, so it cannot be smaller.
    EXPECT_GE(m.thd50, m.thd40);
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(m.settling_time.has_value());
    EXPECT_LT(*m.settling_time, 0.2);
    EXPECT_LT(m.peak_m_window, 1.0);  // no overmodulation in steady state
  }
}

}  // namespace
}  // namespace quorvane::simulation
