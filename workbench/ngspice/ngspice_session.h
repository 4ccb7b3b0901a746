// One transient analysis in ngspice's shared library, with the caller in the
// loop: ngspice asks the caller for the values of its `external` voltage
// sources, lets it shape every time step, and reports every accepted point.
//
// The library holds one circuit for the whole process, so runs are serialised.
// It runs inside the worker process (ngspice_worker.cpp), never in the tool.
// ngspice runs the analysis on a thread of its own (bg_run); every hook is
// called on that thread while the calling thread waits.
#pragma once

#include <string>
#include <vector>

#include "ngspice_error.h"

namespace quorvane::ngspice {

class TransientHooks {
 public:
  virtual ~TransientHooks() = default;
  // Value [V] of the external voltage source `name` (lower case, as ngspice
  // spells it) at the time t [s] ngspice is solving for.
  virtual double source_voltage(const char* name, double t) = 0;
  // Before a step from the accepted time t [s] (`retry`: after ngspice
  // rejected a step from t): may shorten `delta` [s] or set it to land on a time.
  virtual void shape_step(double t, double& delta, bool retry) = 0;
  // An accepted point: the saved vectors' values, in the order requested.
  // Returning false ends the run early (the hooks keep being called until it ends).
  virtual bool accepted_point(double t, const std::vector<double>& values) = 0;
};

struct TransientRun {
  std::string source;                // where the circuit comes from, for messages
  std::vector<std::string> circuit;  // netlist lines, title first, ending in ".end"
  std::vector<std::string> vectors;  // vector names as ngspice reports them ("vo", "lf#branch")
};

// Loads the circuit, runs its transient analysis and removes it again.
// Returns what ngspice wrote to its stderr during the analysis (warnings, or
// why it ended early: the caller knows whether it got all it needed).
// Throws NgspiceError when ngspice rejects the circuit or exits, quoting
// ngspice's error lines; rethrows what a hook threw.
std::vector<std::string> run_transient(const TransientRun& run, TransientHooks& hooks);

// ngspice's lines, one per line, indented, for a message.
std::string quoted(const std::vector<std::string>& lines);

}  // namespace quorvane::ngspice
