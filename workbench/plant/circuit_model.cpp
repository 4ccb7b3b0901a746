#include "circuit_model.h"

namespace quorvane::plant {

int state_count(const LoadParameters& load) {
  return load.kind == LoadKind::rl || load.kind == LoadKind::nonlinear ? 3 : 2;
}

double bridge_path_resistance(const LoadParameters& load) {
  const NonlinearLoadElements elements = nonlinear_elements(load);
  return elements.Rs + 2.0 * load.diode_on_resistance;
}

LinearCircuit make_circuit(const PowerStageParameters& stage, const LoadParameters& load, BridgeMode mode) {
  LinearCircuit c;
  c.n = state_count(load);
  // Filter: L diL/dt = vb - R_L iL - vo;  C dvo/dt = iL - i_load.
  c.A[0][0] = -stage.R_L / stage.L;
  c.A[0][1] = -1.0 / stage.L;
  c.b[0] = 1.0 / stage.L;
  c.A[1][0] = 1.0 / stage.C;

  switch (load.kind) {
    case LoadKind::open:
      break;
    case LoadKind::resistive:
      c.A[1][1] = -1.0 / (load.R * stage.C);
      break;
    case LoadKind::rl:
      // L_load di/dt = vo - R i.
      c.A[1][2] = -1.0 / stage.C;
      c.A[2][1] = 1.0 / load.L;
      c.A[2][2] = -load.R / load.L;
      break;
    case LoadKind::nonlinear: {
      const NonlinearLoadElements elements = nonlinear_elements(load);
      const double r = bridge_path_resistance(load);
      // DC side: C_dc dvd/dt = i_bridge - vd / R1.
      c.A[2][2] = -1.0 / (elements.R1 * elements.C);
      if (mode == BridgeMode::off) break;
      // Conducting: i_load = (vo -+ vd) / r, and the DC side receives +-i_load.
      const double sign = mode == BridgeMode::positive ? 1.0 : -1.0;
      c.A[1][1] = -1.0 / (r * stage.C);
      c.A[1][2] = sign / (r * stage.C);
      c.A[2][1] = sign / (r * elements.C);
      c.A[2][2] += -1.0 / (r * elements.C);
      break;
    }
  }
  return c;
}

}  // namespace quorvane::plant
