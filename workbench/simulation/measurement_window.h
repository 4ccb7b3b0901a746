// The analysis window's length by IEC 61000-4-7 (4.4.1): 10 cycles of a 50 Hz
// fundamental, 12 of 60 Hz, about 200 ms; for another fundamental, the whole
// number of its cycles nearest 200 ms.
#pragma once

namespace quorvane::simulation {

constexpr double kMeasurementWindowSpan = 0.2;  // [s]
constexpr int kMaxWindowCycles = 1000;

// At least 1 and at most kMaxWindowCycles cycles; `fundamental` [Hz] positive and finite.
int standard_window_cycles(double fundamental);

// The window a run takes: `requested` cycles (--window-cycles), or the
// standard's where it is 0.
inline int window_cycles(int requested, double fundamental) {
  return requested > 0 ? requested : standard_window_cycles(fundamental);
}

}  // namespace quorvane::simulation
