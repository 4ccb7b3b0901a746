// The exported entry, the load hook and the one controller record of a loaded image.
#include "quorvane_pu.h"

#include "host/controller.h"
#include "host/counting_call.h"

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
  const double uk = regulator.uk, rd = host.rd, umi_1k = fundamental_output(regulator), ek = regulator.ek;
  out[QUORVANE_PU_OUT_UK] = uk;
  out[QUORVANE_PU_OUT_RD] = rd;
  out[QUORVANE_PU_OUT_UMI_1K] = umi_1k;
  out[QUORVANE_PU_OUT_EK] = ek;
  out[QUORVANE_PU_OUT_MUESTRA] = carrier.muestra;
  out[QUORVANE_PU_OUT_CONTADOR] = static_cast<double>(carrier.contador);
  out[QUORVANE_PU_OUT_CALCULO_U] = static_cast<double>(host.calculo_u);

  carrier.muestreo = 0;
  double* computed = state.computed.slots;  // for the counting calls that follow
  computed[0] = uk;
  computed[1] = rd;
  computed[2] = umi_1k;
  computed[3] = ek;
}

}  // namespace quorvane

namespace {
// Constant-initialised: the state exists before any code of the image runs.
quorvane::ControllerState g_controller;
}  // namespace

// Kept out of line and with its arguments as they are, so that a call
// reaches it by a jump with every argument in place.
#if defined(__GNUC__) && !defined(__clang__)
#  define QUORVANE_OUT_OF_LINE __attribute__((noinline, noclone))
#else
#  define QUORVANE_OUT_OF_LINE __attribute__((noinline))
#endif

namespace quorvane {
namespace {
// Any call, out of line: a counting call then needs no registers saved.
QUORVANE_OUT_OF_LINE void run_any_call(double t, double dt, const double* in, double* out) {
  static_cast<void>(t);  // the carrier counts calls, not time
  run_controller_step(g_controller, dt, in, out);
}
}  // namespace
}  // namespace quorvane

extern "C" QUORVANE_PU_API void simuser(double t, double dt, double* in, double* out) {
  // A computation call goes its way at once: it is the longest call.
  if (g_controller.host.calculo_u == 1) {
    quorvane::run_any_call(t, dt, in, out);
    return;
  }
  if (__builtin_expect(quorvane::is_counting_call(g_controller, dt, in), 1)) {
    quorvane::run_counting_call(g_controller, in, out);
    return;
  }
  quorvane::run_any_call(t, dt, in, out);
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
