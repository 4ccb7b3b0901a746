// Up-down PWM timer: carrier counter, compare registers and gate signals.
#pragma once

#include <cstdint>

namespace quorvane {

// The MCU firmware's names are kept, so that a trace reads against it.
// Glossary (Spanish, English):
//   contador   counter: the up-down timer's count
//   direccion  direction: +1 up, -1 down
//   muestreo   sampling: the request raised at the counter's zero
//   muestra    sample: the marker the host sees on that call
//   ComparReg  compare register; PWM1, PWM2 the gates it drives
//   Ncont      carrier length in counts (host calls); Ts its period
//   Vcc        the DC link (the host's slot vdc), in the compare offset
// calculo_u (computation of u, in the host record) follows muestreo by a call.
struct CarrierState {
  double Ts = 0.0;              // carrier period [s]
  std::int32_t Ncont = 0;       // carrier length [host calls]
  std::int32_t contador = 0;    // counter [counts]
  std::int32_t direccion = +1;  // +1 counting up, -1 counting down
  std::int32_t muestreo = 0;    // 1 from the counter's zero to the end of that call
  double muestra = 0.0;         // sample marker: 1.0 on the call the counter reached 0
  double uc = 0.0;              // compare offset [counts]
  std::int32_t ComparReg1 = 0;  // compare register, leg 1 [counts]
  std::int32_t ComparReg2 = 0;  // compare register, leg 2 [counts]
  std::int32_t PWM1 = 0;        // gate of leg 1, 0 or 1
  std::int32_t PWM2 = 0;        // gate of leg 2, 0 or 1

  // Derived with Ncont by update_carrier_length, the only writer of all three.
  std::int32_t top = 0;     // Ncont / 2, the count at which the counter turns down
  std::int32_t centre = 0;  // Ncont / 4, the compare value of a zero command
  // Bit patterns of the inputs Ts and Ncont were last derived from. The load
  // state is what +inf and +inf give (Ts = 1 / inf = 0, Ncont = 0 / inf = 0).
  std::uint64_t length_switching_frequency_bits = 0x7FF0000000000000u;
  std::uint64_t length_dt_bits = 0x7FF0000000000000u;
};

// Count at which the counter turns down.
inline std::int32_t carrier_top(const CarrierState& carrier) { return carrier.top; }
// Compare value of a zero command.
inline std::int32_t carrier_centre(const CarrierState& carrier) { return carrier.centre; }

// Ts and Ncont (with the top and the centre) from the switching frequency [Hz]
// and the host step [s].
void update_carrier_length(CarrierState& carrier, double switching_frequency, double dt);

void clear_sample_marker(CarrierState& carrier);

// uc from the regulator output uk [pu], the voltage base [V] and the DC link Vcc [V].
void compute_compare_offset(CarrierState& carrier, double uk, double Vbase, double Vcc);

// One count, the turning points (sampling at 0, compare load at the top), then the gates.
void advance_carrier(CarrierState& carrier);

}  // namespace quorvane
