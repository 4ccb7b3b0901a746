/*
 * Runs one transient by picking a circuit, wrapping the controller in a hooks object and handing
 * both to run_transient. The hooks answer source requests from two stored leg voltages and leave
 * step shaping to the stepper. When the stepper reports an accepted point as a grid point, the
 * controller is called and its command replaces the stored voltages, so later source requests see
 * the new gates.
 */
#include "ngspice_engine.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "grid_stepper.h"
#include "ngspice_session.h"

namespace quorvane::ngspice {
namespace {

// Serves the grid points as ngspice's accepted points reach them.
class GridLoop : public TransientHooks {
 public:
  GridLoop(std::int64_t steps, double dt, bool has_load_sense, plant::GridController& controller)
      : stepper_(steps, dt), has_load_sense_(has_load_sense), controller_(controller) {}

  double source_voltage(const char* name, double) override {
    if (std::strcmp(name, "vleg1") == 0) return leg1_;
    if (std::strcmp(name, "vleg2") == 0) return leg2_;
    return 0.0;
  }

  void shape_step(double t, double& delta, bool) override { stepper_.shape_step(t, delta); }

  // The values must come in the order vo, il and, only with a load sense, i_load.
  bool accepted_point(double t, const std::vector<double>& values) override {
    const std::int64_t k = stepper_.grid_point_at(t);
    // A negative index means there is nothing to serve at this point: the controller is not called
    // and the legs keep their voltages.
    if (k < 0) return true;
    plant::PlantValues plant;
    plant.vo = values[0];
    plant.il = values[1];
    // NaN marks a current that was not measured; zero would read as a real 0 A.
    plant.i_load = has_load_sense_ ? values[2] : std::numeric_limits<double>::quiet_NaN();
    const plant::BridgeCommand command = controller_.on_grid_point(k, stepper_.grid_time(k), plant);
    const double leg1 = command.gate1 != 0 ? command.vdc : 0.0;  // [V]
    const double leg2 = command.gate2 != 0 ? command.vdc : 0.0;  // [V]
    // Compared before the members are overwritten, because the stepper is told whether either leg
    // voltage jumped here.
    const bool changed = leg1 != leg1_ || leg2 != leg2_;
    leg1_ = leg1;
    leg2_ = leg2;
    stepper_.served(k, changed);
    return true;
  }

  std::int64_t served() const { return stepper_.served_count(); }

 private:
  GridStepper stepper_;
  bool has_load_sense_;
  plant::GridController& controller_;
  double leg1_ = 0.0;  // [V] held from the last grid point on
  double leg2_ = 0.0;  // [V]
};

}  // namespace

NgspiceEngine::NgspiceEngine(UserNetlist netlist) : netlist_(std::move(netlist)) {
  // The parameter has been moved from by now, so the check must read the member.
  require_convention(*netlist_);
}

void NgspiceEngine::run(const plant::PowerStageParameters& parameters, std::int64_t steps, double dt,
                        plant::GridController& controller) {
  const Circuit circuit =
      netlist_ ? user_circuit(*netlist_, parameters, steps, dt) : shipped_circuit(parameters, steps, dt);
  GridLoop loop(steps, dt, circuit.has_load_sense, controller);
  const std::vector<std::string> messages = run_transient({circuit.source, circuit.lines, circuit.vectors}, loop);
  // One call per grid point, no more, no fewer.
  if (loop.served() != steps) {
    throw NgspiceError("ngspice ended after " + std::to_string(loop.served()) + " of " + std::to_string(steps) +
                       " grid points (t = " + std::to_string(static_cast<double>(loop.served()) * dt) + " s)" +
                       (messages.empty() ? std::string() : ":" + quoted(messages)));
  }
}

}  // namespace quorvane::ngspice
