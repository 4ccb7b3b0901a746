// The power stage simulated by ngspice, a circuit simulator of its own, with
// the controller in the loop at the host's fixed grid: ngspice's steps land on
// every grid point t = k dt, the controller is called once there with the
// circuit's values, and its gates hold as the legs' voltages until the next.
#pragma once

#include <cstdint>
#include <optional>

#include "circuit_builder.h"
#include "power_stage.h"

namespace quorvane::ngspice {

class NgspiceEngine : public plant::PowerStageEngine {
 public:
  // The shipped netlists, built from the run's parameters.
  NgspiceEngine() = default;
  // A user's netlist that follows the convention of netlist_convention.h;
  // throws std::invalid_argument naming every departure from it.
  explicit NgspiceEngine(UserNetlist netlist);

  // Throws std::invalid_argument for parameters or a netlist it cannot run,
  // NgspiceError (a std::runtime_error) when ngspice fails.
  void run(const plant::PowerStageParameters& parameters, std::int64_t steps, double dt,
           plant::GridController& controller) override;

 private:
  std::optional<UserNetlist> netlist_;
};

}  // namespace quorvane::ngspice
