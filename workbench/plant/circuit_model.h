// The power stage as a linear circuit per topology: dx/dt = A x + b vb, with
// the bridge voltage vb [V] as the input. States: x[0] = inductor current [A],
// x[1] = output (capacitor) voltage [V], x[2] = the load's own state: the
// current of an rl load [A] or the DC capacitor voltage of the diode bridge [V].
#pragma once

#include "power_stage.h"

namespace quorvane::plant {

constexpr int kMaxStates = 3;

// Which diodes of the bridge conduct: none, the pair that connects the DC
// capacitor to +vo, or the pair that connects it to -vo.
enum class BridgeMode { off, positive, negative };

struct LinearCircuit {
  int n = 2;  // number of states in use
  double A[kMaxStates][kMaxStates] = {};
  double b[kMaxStates] = {};
};

// The circuit of the filter with `load` connected; `mode` matters for the non-linear load only.
LinearCircuit make_circuit(const PowerStageParameters& stage, const LoadParameters& load,
                           BridgeMode mode = BridgeMode::off);

// Number of states of the filter with this load connected (2 or 3).
int state_count(const LoadParameters& load);

// Resistance of the conducting path of the diode bridge: Rs and two diodes [ohm].
double bridge_path_resistance(const LoadParameters& load);

}  // namespace quorvane::plant
