// The two engines, each with a fresh controller library in the loop, over the
// same 100 ms: ngspice, a simulator we did not write, checks the built-in
// engine (and the other way round). A change that makes either drift fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "builtin_engine.h"
#include "closed_loop.h"
#include "ngspice_engine.h"
#include "controller_library.h"

namespace quorvane {
namespace {

constexpr double kDt = 1e-6;                    // [s]
constexpr std::int64_t kSteps = 100000;         // 100 ms
constexpr std::int64_t kLastTwoCycles = 40000;  // at 50 Hz
constexpr double kPi = 3.14159265358979323846;

struct Recording : simulation::SampleSink {
  std::vector<double> vo;   // [V]
  std::vector<char> gates;  // gate1 + 2 gate2
  void on_sample(const simulation::GridSample& s) override {
    vo.push_back(s.plant.vo);
    gates.push_back(static_cast<char>((s.out[QUORVANE_PU_OUT_PWM1] != 0.0) + 2 * (s.out[QUORVANE_PU_OUT_PWM2] != 0.0)));
  }
};

Recording run(plant::PowerStageEngine& engine, const plant::PowerStageParameters& stage) {
  loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH,
                                    loader::LoadAs::private_copy);  // a private copy: the load state
  Recording recording;
  simulation::ClosedLoop loop(library.entry(), kDt, simulation::ControllerInputs{}, {&recording});
  engine.run(stage, kSteps, kDt, loop);
  return recording;
}

struct Agreement {
  double fundamental;     // [V peak] of the built-in run's output
  double rms_difference;  // [V]
  std::int64_t gate_differences;
  double percent() const { return 100.0 * rms_difference / fundamental; }
};

Agreement compare(const Recording& builtin, const Recording& ngspice) {
  Agreement a{0.0, 0.0, 0};
  double re = 0.0, im = 0.0, squares = 0.0;
  for (std::int64_t k = kSteps - kLastTwoCycles; k < kSteps; ++k) {
    const double phase = 2.0 * kPi * 50.0 * static_cast<double>(k) * kDt;
    re += builtin.vo[k] * std::cos(phase);
    im += builtin.vo[k] * std::sin(phase);
    const double d = ngspice.vo[k] - builtin.vo[k];
    squares += d * d;
  }
  a.fundamental = 2.0 * std::hypot(re, im) / static_cast<double>(kLastTwoCycles);
  a.rms_difference = std::sqrt(squares / static_cast<double>(kLastTwoCycles));
  for (std::int64_t k = 0; k < kSteps; ++k) a.gate_differences += builtin.gates[k] != ngspice.gates[k];
  return a;
}

Agreement cross_check(const plant::PowerStageParameters& stage) {
  plant::BuiltinEngine builtin;
  ngspice::NgspiceEngine ngspice;
  const Recording a = run(builtin, stage);
  const Recording b = run(ngspice, stage);
  EXPECT_EQ(a.vo.size(), static_cast<std::size_t>(kSteps));
  EXPECT_EQ(b.vo.size(), static_cast<std::size_t>(kSteps));
  const Agreement agreement = compare(a, b);
  std::printf("fundamental %.4f V peak, RMS difference %.6f V = %.5f %% of it, %lld differing gate steps\n",
              agreement.fundamental, agreement.rms_difference, agreement.percent(),
              static_cast<long long>(agreement.gate_differences));
  return agreement;
}

TEST(EngineCrossCheck, ResistiveLoadAgreesWithinFiveHundredthsOfAPercentAndSameGates) {
  plant::PowerStageParameters stage;
  stage.load.kind = plant::LoadKind::resistive;
  const Agreement a = cross_check(stage);
  EXPECT_GT(a.fundamental, 300.0);  // the loop regulates: a real comparison
  EXPECT_LE(a.percent(), 0.05);
  EXPECT_EQ(a.gate_differences, 0);
}

TEST(EngineCrossCheck, NonlinearLoadAgreesWithinHalfAPercent) {
  plant::PowerStageParameters stage;
  stage.load.kind = plant::LoadKind::nonlinear;
  const Agreement a = cross_check(stage);
  EXPECT_GT(a.fundamental, 300.0);
  EXPECT_LE(a.percent(), 0.5);
}

}  // namespace
}  // namespace quorvane
