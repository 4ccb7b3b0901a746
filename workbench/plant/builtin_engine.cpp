#include "builtin_engine.h"

#include "circuit_model.h"
#include "connected_load.h"
#include "parameter_check.h"

namespace quorvane::plant {
namespace {

// Bridge voltage [V]: leg 1 minus leg 2, each at vdc when its gate is high.
double bridge_voltage(const BridgeCommand& command) {
  return (static_cast<double>(command.gate1 != 0) - static_cast<double>(command.gate2 != 0)) * command.vdc;
}

}  // namespace

void BuiltinEngine::run(const PowerStageParameters& parameters, std::int64_t steps, double dt,
                        GridController& controller) {
  check_parameters(parameters, steps, dt);
  ConnectedLoad first(parameters, parameters.load, dt);
  const bool has_step = parameters.load_step_time <= static_cast<double>(steps - 1) * dt;
  ConnectedLoad second(parameters, has_step ? parameters.stepped_load : parameters.load, dt);
  ConnectedLoad* load = &first;

  double x[kMaxStates] = {0.0, 0.0, 0.0};
  load->connect(x);
  bool stepped = false;
  double il_integral = 0.0;  // over the step before grid point k [A s]
  for (std::int64_t k = 0; k < steps; ++k) {
    const double t = static_cast<double>(k) * dt;  // [s]
    if (has_step && !stepped && t >= parameters.load_step_time) {
      load = &second;
      load->connect(x);
      stepped = true;
    }
    const PlantValues values{x[1], x[0], load->current(x), il_integral};
    const BridgeCommand command = controller.on_grid_point(k, t, values);
    if (k + 1 == steps) break;
    const double vb = bridge_voltage(command);
    const double t_next = static_cast<double>(k + 1) * dt;  // [s]
    if (has_step && !stepped && parameters.load_step_time < t_next) {
      // The load changes between grid points: old load up to the step, new one after it.
      load->advance(x, vb, parameters.load_step_time - t);
      il_integral = load->il_integral();
      load = &second;
      load->connect(x);
      stepped = true;
      load->advance(x, vb, t_next - parameters.load_step_time);
      il_integral += load->il_integral();
    } else {
      load->step(x, vb);
      il_integral = load->il_integral();
    }
  }
  commutations_ = first.commutations() + (has_step ? second.commutations() : 0);
  controller.on_run_end();
}

}  // namespace quorvane::plant
