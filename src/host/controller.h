// The controller record and the work of one host call.
#pragma once

#include <cstdint>

#include "modulator/carrier.h"
#include "regulator/regulator.h"

namespace quorvane {

constexpr double kVbase = 311.0;  // voltage base of the per-unit system [V]

// Input slots of one call.
enum InputSlot : int { kInFr = 0, kInVref, kInFsw, kInVdc, kInVo, kInIl };
// Output slots of one call.
enum OutputSlot : int {
  kOutPwm1 = 0, kOutPwm2, kOutUk, kOutRd, kOutUmi1k, kOutEk, kOutMuestra, kOutContador, kOutCalculoU
};

// Values the entry itself reads from the host.
struct HostInputState {
  double Vcc = 0.0;             // DC link, every call [V]
  double rd = 0.0;              // reference, computation calls [pu]
  double vo = 0.0;              // measured output, sampling calls [pu]
  std::int32_t calculo_u = 0;   // 1 while a computation is pending
};

// Everything that persists between calls; a default-constructed record is the load state.
struct ControllerState {
  HostInputState host;
  CarrierState carrier;
  RegulatorState regulator;
};

// One host call on the given record: reads in[0..5], writes out[0..8].
void run_controller_step(ControllerState& state, double dt, const double* in, double* out);

}  // namespace quorvane
