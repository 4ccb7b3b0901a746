#include "slowest_mode.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvane::analysis {

SlowestMode slowest_mode(const LoopModel& model) {
  SlowestMode mode;
  mode.pole_magnitude = model.spectral_radius();
  // |p|^n = exp(-n T / tau): tau = -T / ln |p|.
  mode.time_constant = mode.pole_magnitude < 1.0 ? -model.control_period() / std::log(mode.pole_magnitude)
                                                 : std::numeric_limits<double>::infinity();
  return mode;
}

std::optional<SlowestMode> slowest_mode_of(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                                           const LoopConditions& conditions) {
  try {
    return slowest_mode(LoopModel(stage, table, conditions));
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // a load or carrier the model does not describe
  }
}

}  // namespace quorvane::analysis
