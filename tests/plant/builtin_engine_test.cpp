// The built-in engine against closed forms, an independent integrator, and
// itself with the step refined.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "builtin_engine.h"
#include "circuit_model.h"

namespace quorvane::plant {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Records the plant's values and applies a bridge voltage that is a function of time.
class Recorder : public GridController {
 public:
  explicit Recorder(std::function<double(double)> vb) : vb_(std::move(vb)) {}
  BridgeCommand on_grid_point(std::int64_t, double t, const PlantValues& values) override {
    times.push_back(t);
    samples.push_back(values);
    const double v = vb_(t);
    return {v > 0.0 ? 1 : 0, v < 0.0 ? 1 : 0, std::fabs(v)};
  }
  std::vector<double> times;
  std::vector<PlantValues> samples;

 private:
  std::function<double(double)> vb_;
};

// A sine held over 10 us intervals: every step tried below lands on its changes.
double held_sine(double t) {
  constexpr double kHold = 10e-6;  // [s]
  const double held = std::floor(t / kHold + 1e-6) * kHold;
  return 340.0 * std::sin(2.0 * kPi * 50.0 * held);
}

std::vector<PlantValues> run(const PowerStageParameters& stage, double dt, double duration,
                             const std::function<double(double)>& vb, int* commutations = nullptr) {
  Recorder recorder(vb);
  BuiltinEngine engine;
  engine.run(stage, static_cast<std::int64_t>(std::llround(duration / dt)) + 1, dt, recorder);
  if (commutations != nullptr) *commutations = engine.commutations();
  return recorder.samples;
}

PowerStageParameters with_load(LoadKind kind) {
  PowerStageParameters stage;
  stage.load.kind = kind;
  stage.load.L = 0.1;
  return stage;
}

// A load, and the load it steps to at step_time (INFINITY: none).
struct LoadCase {
  const char* name;
  LoadKind kind;
  LoadKind stepped;
  double step_time;  // [s]

  PowerStageParameters stage() const {
    PowerStageParameters s = with_load(kind);
    s.stepped_load = with_load(stepped).load;
    s.load_step_time = step_time;
    return s;
  }
};

// The series RLC step response with the output across C, from rest.
TEST(BuiltinEngine, OpenFilterFollowsTheClosedFormStepResponse) {
  const PowerStageParameters stage = with_load(LoadKind::open);
  constexpr double kV = 100.0;  // [V]
  const double alpha = stage.R_L / (2.0 * stage.L);
  const double w0 = 1.0 / std::sqrt(stage.L * stage.C);
  const double wd = std::sqrt(w0 * w0 - alpha * alpha);
  for (const double dt : {1e-6, 1e-5, 2.5e-4}) {
    SCOPED_TRACE(dt);
    const auto samples = run(stage, dt, 0.02, [](double) { return kV; });
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const double t = static_cast<double>(k) * dt;
      const double decay = std::exp(-alpha * t);
      const double vo = kV * (1.0 - decay * (std::cos(wd * t) + alpha / wd * std::sin(wd * t)));
      const double il = kV / (stage.L * wd) * decay * std::sin(wd * t);
      ASSERT_NEAR(samples[k].vo, vo, 1e-9 * kV) << "k = " << k;
      ASSERT_NEAR(samples[k].il, il, 1e-9 * kV / (stage.L * wd)) << "k = " << k;
    }
  }
}

// dx/dt of the filter with the diode-bridge load, written out on its own.
void bridge_derivative(const PowerStageParameters& p, double vb, const double* x, double* dx) {
  const NonlinearLoadElements e = size_nonlinear_load(p.load.S, p.load.U, p.load.f);
  const double r = e.Rs + 2.0 * p.load.diode_on_resistance;
  const double i_positive = std::fmax(x[1] - x[2], 0.0) / r;
  const double i_negative = std::fmax(-x[1] - x[2], 0.0) / r;
  dx[0] = (vb - p.R_L * x[0] - x[1]) / p.L;
  dx[1] = (x[0] - i_positive + i_negative) / p.C;
  dx[2] = (i_positive + i_negative - x[2] / e.R1) / e.C;
}

TEST(BuiltinEngine, DiodeBridgeAgreesWithAFineRungeKuttaSolution) {
  const PowerStageParameters stage = with_load(LoadKind::nonlinear);
  constexpr double kDt = 10e-6, kDuration = 0.06;  // [s]
  int commutations = 0;
  const auto samples = run(stage, kDt, kDuration, held_sine, &commutations);
  // Two conduction intervals per cycle, each begun and ended by a commutation.
  EXPECT_GE(commutations, 4 * 3 - 1);
  EXPECT_LE(commutations, 4 * 3 + 1);

  constexpr int kSubsteps = 200;  // RK4 at 50 ns
  const double h = kDt / kSubsteps;
  double x[3] = {0.0, 0.0, 0.0};
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < samples.size(); ++k) {
    worst = std::fmax(worst, std::fabs(samples[k].vo - x[1]));
    worst = std::fmax(worst, std::fabs(samples[k].il - x[0]));
    const double vb = held_sine(static_cast<double>(k) * kDt);
    for (int s = 0; s < kSubsteps; ++s) {
      double k1[3], k2[3], k3[3], k4[3], y[3];
      bridge_derivative(stage, vb, x, k1);
      for (int i = 0; i < 3; ++i) y[i] = x[i] + 0.5 * h * k1[i];
      bridge_derivative(stage, vb, y, k2);
      for (int i = 0; i < 3; ++i) y[i] = x[i] + 0.5 * h * k2[i];
      bridge_derivative(stage, vb, y, k3);
      for (int i = 0; i < 3; ++i) y[i] = x[i] + h * k3[i];
      bridge_derivative(stage, vb, y, k4);
      for (int i = 0; i < 3; ++i) x[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    }
  }
  EXPECT_LT(worst, 1e-6);  // [V] and [A]
}

// Refining the step changes nothing but rounding, for every load and for a
// load step between grid points: the solution is exact between commutations
// and every commutation is located inside its step.
TEST(BuiltinEngine, RefiningTheStepConverges) {
  const LoadCase cases[] = {
      {"open", LoadKind::open, LoadKind::open, INFINITY},
      {"resistive", LoadKind::resistive, LoadKind::resistive, INFINITY},
      {"rl", LoadKind::rl, LoadKind::rl, INFINITY},
      {"nonlinear", LoadKind::nonlinear, LoadKind::nonlinear, INFINITY},
      {"resistive to nonlinear between grid points", LoadKind::resistive, LoadKind::nonlinear, 0.0123456789},
      {"nonlinear to open on a grid point", LoadKind::nonlinear, LoadKind::open, 0.025},
      {"open to rl between grid points", LoadKind::open, LoadKind::rl, 0.0171717171},
  };
  constexpr double kCoarse = 10e-6, kDuration = 0.06;  // [s]
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerStageParameters stage = c.stage();
    const auto coarse = run(stage, kCoarse, kDuration, held_sine);
    for (const int refinement : {2, 10}) {
      const auto fine = run(stage, kCoarse / refinement, kDuration, held_sine);
      ASSERT_EQ(fine.size(), (coarse.size() - 1) * refinement + 1);
      double worst = 0.0;
      for (std::size_t k = 0; k < coarse.size(); ++k) {
        const PlantValues& f = fine[k * refinement];
        worst = std::fmax(worst, std::fabs(f.vo - coarse[k].vo));
        worst = std::fmax(worst, std::fabs(f.il - coarse[k].il));
        worst = std::fmax(worst, std::fabs(f.i_load - coarse[k].i_load));
      }
      EXPECT_LT(worst, 1e-9) << "refinement " << refinement;  // [V] and [A]
    }
  }
}

TEST(BuiltinEngine, LoadCurrentIsThatOfTheLoadConnectedAtTheGridPoint) {
  PowerStageParameters stage = with_load(LoadKind::open);
  stage.stepped_load.kind = LoadKind::resistive;
  constexpr double kDt = 1e-6;
  stage.load_step_time = 500 * kDt;
  const auto samples = run(stage, kDt, 1e-3, [](double) { return 200.0; });
  EXPECT_EQ(samples[499].i_load, 0.0);
  EXPECT_GT(samples[499].vo, 0.0);
  EXPECT_DOUBLE_EQ(samples[500].i_load, samples[500].vo / stage.stepped_load.R);
}

// The integral of iL over a step, exact for the held bridge voltage: the same
// whichever way the step is cut (commutations and load steps land elsewhere
// in the refined steps), and far closer to the truth than a trapezoid.
TEST(BuiltinEngine, InductorCurrentIntegralIsTheSameOverRefinedSteps) {
  const LoadCase cases[] = {
      {"open", LoadKind::open, LoadKind::open, INFINITY},
      {"rl", LoadKind::rl, LoadKind::rl, INFINITY},
      {"nonlinear", LoadKind::nonlinear, LoadKind::nonlinear, INFINITY},
      {"resistive to nonlinear between grid points", LoadKind::resistive, LoadKind::nonlinear, 0.0123456789},
  };
  constexpr double kCoarse = 10e-6, kDuration = 0.03;  // [s]
  constexpr int kRefinement = 10;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerStageParameters stage = c.stage();
    const auto coarse = run(stage, kCoarse, kDuration, held_sine);
    const auto fine = run(stage, kCoarse / kRefinement, kDuration, held_sine);
    ASSERT_EQ(fine.size(), (coarse.size() - 1) * kRefinement + 1);
    EXPECT_EQ(coarse[0].il_step_integral, 0.0);
    double worst = 0.0, worst_trapezoid = 0.0;  // [A s]
    for (std::size_t k = 1; k < coarse.size(); ++k) {
      double refined = 0.0;
      for (int j = 1; j <= kRefinement; ++j) refined += fine[(k - 1) * kRefinement + j].il_step_integral;
      ASSERT_TRUE(std::isfinite(refined)) << "step " << k;
      worst = std::fmax(worst, std::fabs(coarse[k].il_step_integral - refined));
      const double trapezoid = 0.5 * (coarse[k - 1].il + coarse[k].il) * kCoarse;
      worst_trapezoid = std::fmax(worst_trapezoid, std::fabs(trapezoid - refined));
    }
    EXPECT_LT(worst, 1e-14);                  // [A s]: 1e-9 A over the 10 us step
    EXPECT_GT(worst_trapezoid, 1e4 * worst);  // measured: 1e-8 against 1e-16 .. 3e-16
  }
}

}  // namespace
}  // namespace quorvane::plant
