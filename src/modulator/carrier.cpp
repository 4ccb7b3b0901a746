#include "modulator/carrier.h"

#include <cstring>

#include "modulator/int32_arithmetic.h"

namespace quorvane {
namespace {

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

void update_carrier_length(CarrierState& carrier, double switching_frequency, double dt) {
  // The same inputs, bit for bit (NaN and -0.0 included), give the same Ts and
  // Ncont: a host at a fixed step and frequency never waits for the divider.
  const std::uint64_t switching_frequency_bits = bits_of(switching_frequency);
  const std::uint64_t dt_bits = bits_of(dt);
  if (((switching_frequency_bits ^ carrier.length_switching_frequency_bits) | (dt_bits ^ carrier.length_dt_bits)) ==
      0) {
    return;
  }
  carrier.length_switching_frequency_bits = switching_frequency_bits;
  carrier.length_dt_bits = dt_bits;

  carrier.Ts = 1.0 / switching_frequency;
  // Truncated, not rounded: 124.99999999999999 gives 124.
  carrier.Ncont = truncate_to_int32(carrier.Ts / dt);
  // Integer divisions, truncating toward zero for a negative Ncont too.
  carrier.top = carrier.Ncont / 2;
  carrier.centre = carrier.Ncont / 4;
}

void clear_sample_marker(CarrierState& carrier) { carrier.muestra = 0.0; }

void compute_compare_offset(CarrierState& carrier, double uk, double Vbase, double Vcc) {
  const double centre = static_cast<double>(carrier_centre(carrier));
  carrier.uc = (centre * uk) * (Vbase / Vcc);
}

void advance_carrier(CarrierState& carrier) {
  carrier.contador = wrapping_add_int32(carrier.contador, carrier.direccion);

  if (carrier.contador == 0) {
    carrier.direccion = +1;
    carrier.muestreo = 1;
    carrier.muestra = 1.0;
  }
  // Tested after the zero and regardless of the direction, as the timer does.
  if (carrier.contador == carrier_top(carrier)) {
    carrier.direccion = -1;
    const double centre = static_cast<double>(carrier_centre(carrier));
    carrier.ComparReg1 = truncate_to_int32(centre + carrier.uc);
    carrier.ComparReg2 = truncate_to_int32(centre - carrier.uc);
  }

  carrier.PWM1 = carrier.contador < carrier.ComparReg1 ? 1 : 0;
  carrier.PWM2 = carrier.contador < carrier.ComparReg2 ? 1 : 0;
}

}  // namespace quorvane
