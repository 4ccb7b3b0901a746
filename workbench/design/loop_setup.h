// What `loop` and `stability` share: the power stage with one linear load,
// the operating point, and the controller (the library or a tuning).
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "closed_loop.h"
#include "loop_model.h"
#include "power_stage.h"
#include "controller_choice.h"

namespace quorvane::workbench {

struct LoopSetup {
  plant::PowerStageParameters stage;
  std::string load = "resistive";
  simulation::ControllerInputs inputs;
  double dt = 1e-6;  // [s]
  workbench::ControllerChoice controller;

  void add_options(CLI::App& command);
  // Checks the values (the stage by the engines' own check) and the controller; completes the stage's load.
  void check();
  analysis::LoopConditions conditions() const;
  nlohmann::json json() const;  // the stage and the operating point, for the results' JSON (after check())
};

}  // namespace quorvane::workbench
