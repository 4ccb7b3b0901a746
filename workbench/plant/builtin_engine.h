// The built-in engine: the power stage solved exactly, step by step, with the
// bridge voltage held between grid points.
#pragma once

#include "power_stage.h"

namespace quorvane::plant {

class BuiltinEngine : public PowerStageEngine {
 public:
  // Throws std::invalid_argument for bad parameters (see check_parameters).
  void run(const PowerStageParameters& parameters, std::int64_t steps, double dt, GridController& controller) override;

  // Diode-bridge commutations located in the last run.
  int commutations() const { return commutations_; }

 private:
  int commutations_ = 0;
};

}  // namespace quorvane::plant
