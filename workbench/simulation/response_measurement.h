// The regulator's frequency response measured through the library: open loop
// (measurement vo = 0), a sine reference vref, gain and phase from rd to uk by a DFT
// over whole periods of the sine once the start is past.
#pragma once

#include <complex>
#include <vector>

#include "quorvane_pu.h"

namespace quorvane::simulation {

struct ResponseSettings {
  double dt = 1e-6;         // host step [s]
  double fsw = 10000.0;     // [Hz]
  double vdc = 400.0;       // [V]
  double amplitude = 31.1;  // reference amplitude [V] (0.1 pu)
  double settle = 0.1;      // skipped at the start [s]
  double window = 1.0;      // DFT window [s]; a whole number of periods of every integer-hertz tone
};

// uk / rd at `frequency` [Hz] from a library entry in its load state (every
// frequency needs a fresh one: the resonant sections never forget).
std::complex<double> measure_response(simuser_fn* entry, double frequency, const ResponseSettings& settings);

// The default sweep [Hz]: log spaced from `from` to `to`, plus points beside
// 50, 150, ..., 550 Hz, rounded to whole hertz (so the window holds whole
// periods) and never on a resonance itself.
std::vector<double> sweep_frequencies(double from, double to, int points);

}  // namespace quorvane::simulation
