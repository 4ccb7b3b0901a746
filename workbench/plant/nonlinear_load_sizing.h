// The reference non-linear load sized to its rating. IEC 62040-3 (Annex E,
// the reference non-linear load) gives the design formulas (size_nonlinear_load)
// and has the load adjusted, on an a.c. supply at rated voltage, until it draws
// its rated apparent power S; the formulas alone draw about 20 % more (1203 VA
// and 789 W for 1 kVA at 220 V). Transcribed from memory of IEC 62040-3:2011,
// not checked against a copy. Here the adjustment scales the three elements'
// impedance by one factor (Rs and R1 times it, C over it), which keeps the
// design's ratios: Rs's share of the power and the capacitor's ripple.
#pragma once

#include "power_stage.h"

namespace quorvane::plant {

constexpr double kSizingTolerance = 1e-4;  // |S drawn / S rated - 1| the sizing converges to

// What the load draws from an ideal sine of U rms at f, after it has settled.
struct DrawnPower {
  double apparent = 0.0;  // U times the rms line current [VA]
  double active = 0.0;    // [W]
};

DrawnPower drawn_from_rated_supply(const LoadParameters& load);

// The element_scale at which `load` draws its rated S from the rated supply.
// The last few loads sized are remembered (by S, U, f and the diodes'
// resistance), so a sweep's runs of one load size it once per worker.
// Throws std::invalid_argument for element values that cannot be sized (S, U,
// f not positive and finite).
double rated_element_scale(const LoadParameters& load);

}  // namespace quorvane::plant
