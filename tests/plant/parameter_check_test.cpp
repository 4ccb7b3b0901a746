/*
 * Feeds check_parameters one broken setup after another and requires a std::invalid_argument whose
 * text names the culprit. Each case starts from default parameters that are first shown to pass,
 * so the refusal can come only from the change the case makes. The table covers wrong signs,
 * zeros, NaN, infinities and positive values too small to compute with.
 */
#include "parameter_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace quorvane::plant {
namespace {

TEST(ParameterCheck, RejectsEachBadValueByName) {
  struct Case {
    // Gets both the stage and the step by reference, so a case can break either one.
    std::function<void(PowerStageParameters&, double&)> spoil;
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {[](PowerStageParameters& p, double&) { p.L = 0.0; },
       "filter inductance L must be a positive number of henries, got 0"},
      {[](PowerStageParameters& p, double&) { p.L = -1e-3; }, "filter inductance L"},
      {[](PowerStageParameters& p, double&) { p.C = NAN; },
       "filter capacitance C must be a positive number of farads, got nan"},
      {[](PowerStageParameters& p, double&) { p.R_L = -0.1; }, "series resistance R_L"},
      {[](PowerStageParameters& p, double&) { p.load.R = 0.0; }, "the load's resistance R"},
      {[](PowerStageParameters& p, double&) {
         // The kind changes together with the value, so that the bad inductance belongs to a load
         // that has one.
         p.load.kind = LoadKind::rl;
         p.load.L = 0.0;
       },
       "the load's inductance L"},
      {[](PowerStageParameters& p, double&) {
         p.load.kind = LoadKind::nonlinear;
         p.load.S = -1.0;
       },
       "apparent power S"},
      {[](PowerStageParameters& p, double&) { p.load_step_time = 2.0; }, "load step time must lie inside the run"},
      {[](PowerStageParameters& p, double&) { p.load_step_time = 0.0; }, "load step time must lie inside the run"},
      {[](PowerStageParameters& p, double&) { p.load_step_time = -INFINITY; },
       "load step time must lie inside the run"},
      {[](PowerStageParameters& p, double&) {
         // A step at 0.5 s falls inside the run of about 1 s, so the stepped load comes into use
         // and its own values matter.
         p.load_step_time = 0.5;
         p.stepped_load.R = -5.0;
       },
       "the stepped load's resistance R"},
      {[](PowerStageParameters&, double& dt) { dt = 0.0; }, "the step dt must be a positive number of seconds"},
      {[](PowerStageParameters&, double& dt) { dt = INFINITY; }, "the step dt"},
      {[](PowerStageParameters& p, double&) { p.L = 1e-320; },
       "L = 1e-320 H, R_L = 0.05 ohm, C = 2e-05 F) with the load's values gives circuit coefficients beyond"},
      {[](PowerStageParameters& p, double&) {
         // 1e-320 is above zero and so counts as positive, but its reciprocal exceeds the largest
         // double, about 1.8e308. The refusal has to come from the coefficients, not from the
         // sign.
         p.load.kind = LoadKind::rl;
         p.load.L = 1e-320;
       },
       "with the load's values gives circuit coefficients beyond"},
      {[](PowerStageParameters& p, double&) {
         p.load_step_time = 0.5;
         p.stepped_load.R = 1e-310;
       },
       "with the stepped load's values gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Built anew for each case, so one case's damage cannot reach the next.
    PowerStageParameters stage;
    double dt = 1e-6;
    check_parameters(stage, 1'000'000, dt);  // the defaults pass
    c.spoil(stage, dt);
    try {
      check_parameters(stage, 1'000'000, dt);
      // Not fatal: the remaining cases still run. An exception of another type is not caught here
      // and fails the whole test.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quorvane::plant
