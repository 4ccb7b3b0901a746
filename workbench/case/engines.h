// The power-stage engines `quorvane simulate` can run, by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "power_stage.h"

namespace quorvane::workbench {

// Settings that some engines take; an engine ignores those it does not use.
struct EngineOptions {
  std::string netlist;    // ngspice: the user's netlist file (empty: the shipped netlists)
  double timeout = 60.0;  // ngspice: [s] a run that serves no grid point for this long is ended
};

// Names accepted by make_engine, the default first.
std::vector<std::string> engine_names();

// Throws std::invalid_argument for a name not in engine_names().
std::unique_ptr<plant::PowerStageEngine> make_engine(const std::string& name, const EngineOptions& options = {});

}  // namespace quorvane::workbench
