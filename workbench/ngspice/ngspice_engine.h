// The power stage simulated by ngspice, a circuit simulator of its own, with
// the controller in the loop at the host's fixed grid: ngspice's steps land on
// every grid point t = k dt, the controller is called once there with the
// circuit's values, and its gates hold as the legs' voltages until the next.
//
// ngspice runs in a worker process of its own (ngspice_worker.cpp), one per
// run, sandboxed; the controller stays in this process. A crash, an exit or
// a stall of ngspice ends the run with an NgspiceError, never this process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "circuit_builder.h"
#include "ngspice_error.h"
#include "power_stage.h"

namespace quorvane::ngspice {

struct NgspiceOptions {
  double timeout = 60.0;  // [s] a run that serves no grid point for this long is ended
  std::string worker;     // the worker program (empty: quorvane-ngspice-worker beside this program)
};

class NgspiceEngine : public plant::PowerStageEngine {
 public:
  // The shipped netlists, built from the run's parameters.
  explicit NgspiceEngine(NgspiceOptions options = {});
  // A user's netlist that follows the convention of netlist_convention.h;
  // throws std::invalid_argument naming every departure from it.
  explicit NgspiceEngine(UserNetlist netlist, NgspiceOptions options = {});

  // Throws std::invalid_argument for parameters or a netlist it cannot run,
  // NgspiceError (a std::runtime_error) when ngspice fails, crashes or stalls;
  // rethrows what the controller throws.
  void run(const plant::PowerStageParameters& parameters, std::int64_t steps, double dt,
           plant::GridController& controller) override;

 private:
  std::optional<ConformingNetlist> netlist_;
  NgspiceOptions options_;
};

}  // namespace quorvane::ngspice
