// The counting call: the kind of call that makes up most of a carrier period,
// on which only the count, the gates, the DC link and the sample marker change.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/controller.h"
#include "modulator/int32_arithmetic.h"

namespace quorvane {

// Whether update_carrier_length would leave Ts and Ncont as they are: the
// same fsw and dt as they were derived from, bit for bit.
inline bool carrier_length_is_current(const CarrierState& carrier, double switching_frequency, double dt) {
  std::uint64_t switching_frequency_bits;
  std::uint64_t dt_bits;
  std::memcpy(&switching_frequency_bits, &switching_frequency, sizeof switching_frequency_bits);
  std::memcpy(&dt_bits, &dt, sizeof dt_bits);
  return switching_frequency_bits == carrier.length_switching_frequency_bits && dt_bits == carrier.length_dt_bits;
}

// Whether the next call on `state` with these inputs is a counting call: no
// computation pending, no sampling request, the carrier length derived from
// these same fsw and dt, and a count that meets neither turning point.
inline bool is_counting_call(const ControllerState& state, double dt, const double* in) {
  const CarrierState& carrier = state.carrier;
  const std::int32_t next = wrapping_add_int32(carrier.contador, carrier.direccion);
  // Both flags at 0 in one test.
  return (state.host.calculo_u | carrier.muestreo) == 0 && next != 0 && next != carrier_top(carrier) &&
         carrier_length_is_current(carrier, in[QUORVANE_PU_IN_FSW], dt);
}

// A counting call: what run_controller_step does on it, the steps that have
// no effect left out. Only where is_counting_call holds.
inline void run_counting_call(ControllerState& state, const double* in, double* out) {
  CarrierState& carrier = state.carrier;
  state.host.Vcc = in[QUORVANE_PU_IN_VDC];
  clear_sample_marker(carrier);
  advance_carrier(carrier);  // neither turning point: muestreo stays 0

  // Every value read before the first output is written, which may be anywhere.
  const double pwm1 = static_cast<double>(carrier.PWM1);
  const double pwm2 = static_cast<double>(carrier.PWM2);
  const double* computed = state.computed.slots;  // uk, rd, umi_1k, ek
  const double uk = computed[0], rd = computed[1], umi_1k = computed[2], ek = computed[3];
  const double contador = static_cast<double>(carrier.contador);
  out[QUORVANE_PU_OUT_PWM1] = pwm1;
  out[QUORVANE_PU_OUT_PWM2] = pwm2;
  out[QUORVANE_PU_OUT_UK] = uk;
  out[QUORVANE_PU_OUT_RD] = rd;
  out[QUORVANE_PU_OUT_UMI_1K] = umi_1k;
  out[QUORVANE_PU_OUT_EK] = ek;
  out[QUORVANE_PU_OUT_MUESTRA] = 0.0;  // no sampling
  out[QUORVANE_PU_OUT_CONTADOR] = contador;
  out[QUORVANE_PU_OUT_CALCULO_U] = 0.0;  // nothing pending, before or after
}

}  // namespace quorvane
