// Signals of known content on the tool's grid, for the analysis' tests: the
// 1 µs grid at 50 Hz, one grid point, and what a carrier-period average
// leaves of a tone.
#pragma once

#include <cmath>
#include <cstdint>

#include "angles.h"
#include "grid_sample.h"

namespace quorvane::grid_tones {

constexpr double kDt = 1e-6;           // [s]
constexpr int kStepsPerCycle = 20000;  // 50 Hz
constexpr int kBlock = 100;            // grid steps per carrier period

// Grid point k with the reference and the output given, at a 400 V link.
inline simulation::GridSample sample(std::int64_t k, double vref, double vo) {
  simulation::GridSample s;
  s.k = k;
  s.t = static_cast<double>(k) * kDt;
  s.vref = vref;
  s.vdc = 400.0;
  s.plant.vo = vo;
  return s;
}

// The amplitude of a tone after the average of kBlock samples: the Dirichlet kernel.
inline double block_averaged(double amplitude, double frequency) {
  const double half_turn = kPi * frequency * kDt;  // [rad] per sample, halved
  return amplitude * std::sin(kBlock * half_turn) / (kBlock * std::sin(half_turn));
}

}  // namespace quorvane::grid_tones
