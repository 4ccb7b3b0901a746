// The ngspice engine against closed forms, and its handling of bad netlists
// and failing runs.
#include "ngspice_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit_builder.h"
#include "ngspice_session.h"
#include "scratch_folder.h"

namespace quorvane::ngspice {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A controller that follows a fixed gate pattern and records what it sees.
class PatternController : public plant::GridController {
 public:
  using Pattern = std::function<plant::BridgeCommand(std::int64_t k)>;
  explicit PatternController(Pattern pattern) : pattern_(std::move(pattern)) {}

  // The values are recorded before the pattern is called, so a grid point whose pattern throws is
  // still counted. The test of a throwing controller relies on this.
  plant::BridgeCommand on_grid_point(std::int64_t k, double t, const plant::PlantValues& values) override {
    ks.push_back(k);
    ts.push_back(t);
    seen.push_back(values);
    return pattern_(k);
  }

  // The three lists grow together, one entry a call. With the engine calling in grid order from 0,
  // entry k belongs to grid point k.
  std::vector<std::int64_t> ks;
  std::vector<double> ts;
  std::vector<plant::PlantValues> seen;

 private:
  Pattern pattern_;
};

// Without a load the stage is a plain series R-L-C circuit, the one step_response has a closed
// form for.
plant::PowerStageParameters open_stage() {
  plant::PowerStageParameters p;
  p.load.kind = plant::LoadKind::open;
  return p;
}

// Output voltage and inductor current of the series R-L-C (R_L, L, C, open
// load) at t [s] after a step of v [V] from rest.
struct Response {
  double vo, il;
};
// Holds for the underdamped circuit only: 1 / (L C) must exceed alpha squared, or the square root
// has no real value. With 1 mH, 20 uF and 0.05 ohm, alpha is 25 1/s and wd about 7071 rad/s, a
// ringing near 1125 Hz. Up to t = 0 the response is zero, so an edge that has yet to act adds
// nothing.
Response step_response(const plant::PowerStageParameters& p, double v, double t) {
  if (t <= 0.0) return {0.0, 0.0};
  const double alpha = p.R_L / (2.0 * p.L);                        // [1/s]
  const double wd = std::sqrt(1.0 / (p.L * p.C) - alpha * alpha);  // [rad/s]
  const double decay = std::exp(-alpha * t);
  return {v * (1.0 - decay * (std::cos(wd * t) + alpha / wd * std::sin(wd * t))),
          v / (p.L * wd) * decay * std::sin(wd * t)};
}

TEST(NgspiceEngine, CallsTheControllerOncePerGridPointAtKTimesDt) {
  struct Case {
    std::int64_t steps;
    double dt;  // [s]
  };
  // One and two steps are the shortest runs, where the start and the end of the run nearly meet.
  // The other cases vary the step size, with 0.7 us as a step that is not a binary fraction.
  const Case cases[] = {{1, 1e-6}, {2, 1e-6}, {3000, 1e-6}, {3000, 0.7e-6}, {500, 2.5e-6}};
  for (const Case& c : cases) {
    // Gates that change often, so that settling steps come between grid points.
    PatternController controller([](std::int64_t k) {
      // Leg 1 changes every 7 grid points and leg 2 every 11, so the changes fall sometimes on one
      // leg and sometimes on both, as at k = 77.
      return plant::BridgeCommand{static_cast<int>(k / 7 % 2), static_cast<int>(k / 11 % 2), 400.0};
    });
    NgspiceEngine engine;
    engine.run(plant::PowerStageParameters{}, c.steps, c.dt, controller);
    ASSERT_EQ(static_cast<std::int64_t>(controller.ks.size()), c.steps) << c.dt;
    for (std::int64_t k = 0; k < c.steps; ++k) {
      ASSERT_EQ(controller.ks[k], k);
      ASSERT_EQ(controller.ts[k], static_cast<double>(k) * c.dt);  // exactly, not accumulated
    }
    EXPECT_EQ(controller.seen[0].vo, 0.0);  // from a de-energised plant
    EXPECT_EQ(controller.seen[0].il, 0.0);
  }
}

// A run of zero steps must throw before the controller is called even once.
TEST(NgspiceEngine, NoGridPointsIsRefusedLikeTheBuiltInEngine) {
  PatternController controller([](std::int64_t) { return plant::BridgeCommand{1, 0, 400.0}; });
  NgspiceEngine engine;
  EXPECT_THROW(engine.run(plant::PowerStageParameters{}, 0, 1e-6, controller), std::invalid_argument);
  EXPECT_TRUE(controller.ks.empty());
}

// A square wave on leg 1 against the superposition of closed-form step
// responses: exact at the grid points but for the integration error. A gate
// change applied half a step late (the trapezoidal rule without a settling
// step) is off by about 25 times more.
TEST(NgspiceEngine, FollowsTheClosedFormOfTheLcFilterUnderSwitching) {
  const plant::PowerStageParameters p = open_stage();
  constexpr double dt = 1e-6, vdc = 400.0;
  constexpr std::int64_t steps = 20000, half_period = 50;
  PatternController controller([](std::int64_t k) {
    // Leg 1 is high for grid points 0 to 49 and low for 50 to 99, a period of 100 us, while leg 2
    // stays low. The bridge voltage thus switches between 400 V and 0.
    return plant::BridgeCommand{static_cast<int>(k / half_period % 2 == 0), 0, vdc};
  });
  NgspiceEngine engine;
  engine.run(p, steps, dt, controller);
  ASSERT_EQ(controller.seen.size(), static_cast<std::size_t>(steps));

  double worst_vo = 0.0, worst_il = 0.0;
  for (std::int64_t k = 0; k < steps; ++k) {
    const double t = static_cast<double>(k) * dt;
    Response exact{0.0, 0.0};
    // The gate set at grid point j acts from j dt on; each edge adds a step of +-vdc.
    for (std::int64_t j = 0; j * half_period < k; ++j) {
      // The circuit is linear, so the responses to the edges add up. At k = 120 the edges at 0, 50
      // and 100 have acted: +400 V for 120 us, -400 V for 70 us and +400 V for 20 us.
      const double sign = j % 2 == 0 ? 1.0 : -1.0;
      const Response r = step_response(p, sign * vdc, t - static_cast<double>(j * half_period) * dt);
      exact.vo += r.vo;
      exact.il += r.il;
    }
    // Only the largest deviation over the run is kept, so a failure reports one figure for the
    // voltage and one for the current and not thousands of lines.
    worst_vo = std::max(worst_vo, std::fabs(controller.seen[k].vo - exact.vo));
    worst_il = std::max(worst_il, std::fabs(controller.seen[k].il - exact.il));
  }
  EXPECT_LT(worst_vo, 0.05) << "[V]";
  std::printf("worst %g V %g A\n", worst_vo, worst_il);
  EXPECT_LT(worst_il, 0.01) << "[A]";
}

TEST(NgspiceEngine, ResistiveLoadCurrentIsOutputVoltageOverR) {
  plant::PowerStageParameters p;
  PatternController controller([](std::int64_t k) {
    return plant::BridgeCommand{static_cast<int>(k % 100 < 60), 0, 400.0};
  });
  NgspiceEngine engine;
  engine.run(p, 5000, 1e-6, controller);
  for (const plant::PlantValues& v : controller.seen) {
    // The relative part of the tolerance vanishes as the output nears zero, as it does at the
    // start from rest. The absolute 1e-9 A leaves room for rounding there.
    ASSERT_NEAR(v.i_load, v.vo / p.load.R, 1e-9 + 1e-9 * std::fabs(v.vo / p.load.R));
  }
}

TEST(NgspiceEngine, LoadStepConnectsTheSecondLoadAtTheStepTime) {
  plant::PowerStageParameters p;
  p.load.kind = plant::LoadKind::open;
  p.stepped_load.kind = plant::LoadKind::resistive;
  p.load_step_time = 2.5e-3;  // [s]
  PatternController controller([](std::int64_t k) {
    return plant::BridgeCommand{static_cast<int>(k % 100 < 70), 0, 400.0};
  });
  NgspiceEngine engine;
  engine.run(p, 5000, 1e-6, controller);
  for (std::size_t k = 0; k < controller.seen.size(); ++k) {
    const plant::PlantValues& v = controller.seen[k];
    // The step falls halfway through the 5 ms run. Before it the stage is open and the load
    // current must be zero; from then on only the stepped load draws current, so its resistance
    // alone sets the expected value.
    const double expected = controller.ts[k] < p.load_step_time ? 0.0 : v.vo / p.stepped_load.R;  // [A]
    ASSERT_NEAR(v.i_load, expected, 1e-3) << "t = " << controller.ts[k];
  }
}

TEST(NgspiceEngine, TheExampleUserNetlistMatchesTheShippedResistiveStage) {
  const std::string example = std::string(QUORVANE_NETLIST_DIR) + "/user_netlist_example.cir";
  // Both legs are high for k % 100 below 30, and only leg 1 from 30 to 64, so the bridge gives 400
  // V for 35 of every 100 points and 0 otherwise. The pattern keeps no state, so both controllers
  // issue identical commands.
  const auto pattern = [](std::int64_t k) {
    return plant::BridgeCommand{static_cast<int>(k % 100 < 65), static_cast<int>(k % 100 < 30), 400.0};
  };
  PatternController shipped(pattern), user(pattern);
  NgspiceEngine shipped_engine;
  NgspiceEngine user_engine(read_user_netlist(example));
  plant::PowerStageParameters p;
  p.load.R = 30.0;  // the command line's value reaches the user's netlist too
  shipped_engine.run(p, 5000, 1e-6, shipped);
  user_engine.run(p, 5000, 1e-6, user);
  ASSERT_EQ(shipped.seen.size(), user.seen.size());
  for (std::size_t k = 0; k < shipped.seen.size(); ++k) {
    ASSERT_NEAR(user.seen[k].vo, shipped.seen[k].vo, 1e-6) << k;
    ASSERT_NEAR(user.seen[k].il, shipped.seen[k].il, 1e-6) << k;
    ASSERT_NEAR(user.seen[k].i_load, shipped.seen[k].i_load, 1e-6) << k;
  }
}

// A folder of this process's own: the suite runs in several variants at once.
std::string scratch_folder() {
  // The folder object is made on the first call and lives until the process ends, so a path
  // returned earlier stays usable in later tests.
  static const quorvane::testing::ScratchFolder folder("ngspice-engine");
  return folder.path();
}

// Written in binary mode so that the file holds exactly the bytes of the text. The length limits
// and the comparison of the text read back depend on that.
std::string write_netlist(const std::string& name, const std::string& text) {
  const std::string path = scratch_folder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return path;
}

const std::string kUserStage =
    "user stage\n"
    "Vleg1 leg1 rail external\n"
    "Vleg2 0 rail external\n"
    "Lf leg1 vo {l_f}\n"
    "Cf vo 0 {c_f}\n";

// When nothing is thrown the returned text matches no expected phrase, so the caller's search
// fails and prints "(no error)" as the reason.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// Reading the file succeeds; it is the engine's constructor that refuses the text. All the
// problems must come in one message, so a user can mend the netlist in one pass.
TEST(NgspiceEngine, ANetlistOffTheConventionIsRefusedBeforeTheRun) {
  const std::string path = write_netlist("off_convention.cir", "user stage\nVleg1 a 0 dc 0 external\n.tran 1u 1m\n");
  const std::string message = message_of([&] { NgspiceEngine engine(read_user_netlist(path)); });
  for (const char* expected : {"off_convention.cir does not follow the netlist convention", "line 2",
                               "line 3 \".tran 1u 1m\"", "no leg source Vleg2", "no inductor Lf", "no node vo"}) {
    EXPECT_NE(message.find(expected), std::string::npos) << expected << " in\n" << message;
  }
  // message_of keeps the text but loses the type of the exception, so the type is checked by a
  // second construction.
  EXPECT_THROW(NgspiceEngine(read_user_netlist(path)), std::invalid_argument);
  EXPECT_THROW(read_user_netlist(::testing::TempDir() + "no_such_netlist.cir"), std::runtime_error);
}

// The device never reaches an end of file, so it has to be turned away for what it is and not by
// reading it to the end. The two written files exceed the limit on the whole file and the limit on
// one line.
TEST(NgspiceEngine, ReadingANetlistIsBounded) {
  struct Case {
    std::string path;
    const char* expected;
  };
  const Case cases[] = {
      {"/dev/zero", "is not a regular file"},
      {::testing::TempDir(), "is not a regular file"},
      {write_netlist("too_long.cir", std::string(kMaxNetlistBytes + 1, '*')), "is longer than"},
      {write_netlist("long_line.cir", "title\n* " + std::string(kMaxNetlistLineBytes, 'x') + "\n"),
       "line 2 of the netlist"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(message_of([&] { read_user_netlist(c.path); }).find(c.expected), std::string::npos) << c.path;
  }
  // The two characters of the comment mark count towards the limit, so the second line is exactly
  // kMaxNetlistLineBytes long. Its line break is not counted.
  const std::string just_fits = "title\n* " + std::string(kMaxNetlistLineBytes - 2, 'x') + "\n";
  EXPECT_EQ(read_user_netlist(write_netlist("fits.cir", just_fits)).text, just_fits);
}

// The added line breaks no rule of the convention, so the constructor accepts the netlist and only
// the run can find the unknown model. It must fail before the first grid point.
TEST(NgspiceEngine, ANetlistNgspiceRejectsGetsNgspicesOwnMessage) {
  const std::string path = write_netlist("rejected.cir", kUserStage + "Q1 vo 0 0 no_such_model\n");
  NgspiceEngine engine(read_user_netlist(path));
  PatternController controller([](std::int64_t) { return plant::BridgeCommand{1, 0, 400.0}; });
  const std::string message = message_of([&] { engine.run(plant::PowerStageParameters{}, 100, 1e-6, controller); });
  EXPECT_NE(message.find("ngspice rejects " + path), std::string::npos) << message;
  EXPECT_NE(message.find("line 6"), std::string::npos) << message;  // the file's own line
  EXPECT_NE(message.find("could not find a valid modelname"), std::string::npos) << message;
  EXPECT_TRUE(controller.ks.empty());
}

TEST(NgspiceEngine, AFailingAnalysisIsAnErrorWithNgspicesReason) {
  // Two sources fixing one node: ngspice cannot solve the circuit.
  const std::string path = write_netlist("singular.cir", kUserStage + "Va vo 0 1\nVb vo 0 2\n");
  NgspiceEngine engine(read_user_netlist(path));
  PatternController controller([](std::int64_t) { return plant::BridgeCommand{1, 0, 400.0}; });
  EXPECT_THROW(
      {
        try {
          engine.run(plant::PowerStageParameters{}, 100, 1e-6, controller);
        } catch (const NgspiceError& error) {
          EXPECT_NE(std::string(error.what()).find("ngspice ended after 0 of 100 grid points"), std::string::npos)
              << error.what();
          // Thrown again after its message has been checked, so that EXPECT_THROW can check the
          // type as well.
          throw;
        }
      },
      NgspiceError);
}

TEST(NgspiceEngine, AControllerThatThrowsEndsTheRunAndTheNextRunWorks) {
  // A type local to this test: catching it below shows that the controller's own exception reaches
  // the caller and is not replaced by an engine error.
  struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  PatternController failing([](std::int64_t k) -> plant::BridgeCommand {
    if (k == 1234) throw Failure("the controller failed at 1234");
    return {static_cast<int>(k % 2), 0, 400.0};
  });
  NgspiceEngine engine;
  EXPECT_THROW(engine.run(plant::PowerStageParameters{}, 100000, 1e-6, failing), Failure);
  EXPECT_EQ(failing.ks.size(), 1235u);  // no call after the failing one

  PatternController next([](std::int64_t) { return plant::BridgeCommand{1, 0, 400.0}; });
  // The same engine object is used again on purpose. The aborted run must leave nothing behind
  // that stops a new one from serving all its points.
  engine.run(plant::PowerStageParameters{}, 2000, 1e-6, next);
  EXPECT_EQ(next.ks.size(), 2000u);
}

TEST(NgspiceEngine, ParametersAreCheckedLikeTheBuiltInEngine) {
  plant::PowerStageParameters p;
  p.L = 0.0;
  PatternController controller([](std::int64_t) { return plant::BridgeCommand{1, 0, 400.0}; });
  NgspiceEngine engine;
  EXPECT_THROW(engine.run(p, 10, 1e-6, controller), std::invalid_argument);
  // The parameters are the defaults here, so that only the zero time step can be the cause of the
  // refusal.
  EXPECT_THROW(engine.run(plant::PowerStageParameters{}, 10, 0.0, controller), std::invalid_argument);
}

TEST(NgspiceEngine, TheRunsParametersReachTheNetlistAsParamLines) {
  plant::PowerStageParameters p;
  p.L = 2e-3;
  p.stepped_load.kind = plant::LoadKind::nonlinear;
  p.load_step_time = 0.25;
  const std::vector<std::string> lines = parameter_lines(p);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const plant::NonlinearLoadElements nl =
      plant::size_nonlinear_load(p.stepped_load.S, p.stepped_load.U, p.stepped_load.f);
  // The space after a value makes sure the number ends there, so 0.002 is not found inside a
  // longer one. For R1 only the first six characters are compared, as std::to_string and the
  // netlist may write different numbers of digits. The first load keeps its default while load2
  // takes the stepped load's elements.
  for (const std::string& expected : {std::string("l_f=0.002 "), std::string("r_l=0.05 "), std::string("load1_r=48.4 "),
                                      "load2_r1=" + std::to_string(nl.R1).substr(0, 6), std::string("t_step=0.25")}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
}

}  // namespace
}  // namespace quorvane::ngspice
