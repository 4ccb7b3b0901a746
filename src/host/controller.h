// The controller record and the work of one host call.
#pragma once

#include <cstdint>

#include "modulator/carrier.h"
#include "quorvane_pu.h"
#include "regulator/regulator.h"

namespace quorvane {

constexpr double kVbase = QUORVANE_PU_VOLTAGE_BASE;  // voltage base of the per-unit system [V]

static_assert(QUORVANE_PU_IN_IL + 1 == QUORVANE_PU_INPUTS, "every input slot is named");
static_assert(QUORVANE_PU_OUT_CALCULO_U + 1 == QUORVANE_PU_OUTPUTS, "every output slot is named");

// Values the entry itself reads from the host. The DC link is Vcc throughout
// the library; only the host's slot is called vdc.
struct HostInputState {
  double Vcc = 0.0;            // DC link, every call [V]
  double rd = 0.0;             // reference, computation calls [pu]
  double vo = 0.0;             // measured output, sampling calls [pu]
  std::int32_t calculo_u = 0;  // 1 while a computation is pending
};

// Output slots uk, rd, umi_1k and ek, in slot order, as the latest full step
// (run_controller_step) left them: only a computation changes them, and a
// counting call copies them as one block.
struct ComputedOutputs {
  double slots[QUORVANE_PU_OUT_EK - QUORVANE_PU_OUT_UK + 1] = {};
};
static_assert(QUORVANE_PU_OUT_RD == QUORVANE_PU_OUT_UK + 1 && QUORVANE_PU_OUT_UMI_1K == QUORVANE_PU_OUT_UK + 2 &&
                  QUORVANE_PU_OUT_EK == QUORVANE_PU_OUT_UK + 3,
              "the computed outputs are adjacent slots");

// Everything that persists between calls; a default-constructed record is the load state.
struct ControllerState {
  HostInputState host;
  CarrierState carrier;
  RegulatorState regulator;
  ComputedOutputs computed;
};

// One host call on the given record with the regulator's gain and rows from
// `table`: reads in[QUORVANE_PU_IN_*], writes out[QUORVANE_PU_OUT_*].
void run_controller_step(ControllerState& state, const RegulatorTable& table, double dt, const double* in, double* out);

// The same with the library's own table: what simuser runs.
inline void run_controller_step(ControllerState& state, double dt, const double* in, double* out) {
  run_controller_step(state, kLibraryTable, dt, in, out);
}

}  // namespace quorvane
