// The exported entry, the load hook and the one controller record of a loaded image.
#include "quorvane_pu.h"

#include "host/controller.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

namespace quorvane {

void run_controller_step(ControllerState& state, const RegulatorTable& table, double dt, const double* in,
                         double* out) {
  HostInputState& host = state.host;
  CarrierState& carrier = state.carrier;
  RegulatorState& regulator = state.regulator;

  host.Vcc = in[QUORVANE_PU_IN_VDC];
  update_carrier_length(carrier, in[QUORVANE_PU_IN_FSW], dt);
  clear_sample_marker(carrier);

  // The computation runs the call after sampling; its reference is this call's.
  if (host.calculo_u == 1) {
    host.calculo_u = 0;
    host.rd = in[QUORVANE_PU_IN_VREF] / kVbase;
    update_regulator(regulator, table, host.rd, host.vo);
    compute_compare_offset(carrier, regulator.uk, kVbase, host.Vcc);
  }

  advance_carrier(carrier);

  if (carrier.muestreo == 1) {
    host.vo = in[QUORVANE_PU_IN_VO] / kVbase;
    host.calculo_u = 1;
  }

  out[QUORVANE_PU_OUT_PWM1] = static_cast<double>(carrier.PWM1);
  out[QUORVANE_PU_OUT_PWM2] = static_cast<double>(carrier.PWM2);
  out[QUORVANE_PU_OUT_UK] = regulator.uk;
  out[QUORVANE_PU_OUT_RD] = host.rd;
  out[QUORVANE_PU_OUT_UMI_1K] = fundamental_output(regulator);
  out[QUORVANE_PU_OUT_EK] = regulator.ek;
  out[QUORVANE_PU_OUT_MUESTRA] = carrier.muestra;
  out[QUORVANE_PU_OUT_CONTADOR] = static_cast<double>(carrier.contador);
  out[QUORVANE_PU_OUT_CALCULO_U] = static_cast<double>(host.calculo_u);

  carrier.muestreo = 0;
}

}  // namespace quorvane

namespace {
// Constant-initialised: the state exists before any code of the image runs.
quorvane::ControllerState g_controller;
}  // namespace

extern "C" QUORVANE_PU_API void simuser(double t, double dt, double* in, double* out) {
  static_cast<void>(t);  // the carrier counts calls, not time
  quorvane::run_controller_step(g_controller, dt, in, out);
}

#if defined(_WIN32)
// The state is neither created nor reset here: it is the image's static data.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  static_cast<void>(instance);
  static_cast<void>(reason);
  static_cast<void>(reserved);
  return TRUE;
}
#endif
