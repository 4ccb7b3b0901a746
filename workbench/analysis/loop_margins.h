// Gain and phase margins of a loop gain, from its crossovers below half the
// control rate. With resonant sections the loop is conditionally stable:
// |L| is unbounded at each resonance, so the gain may be lowered as well as
// raised before a phase crossover meets |L| = 1. Both directions are given,
// the phase margin is the least angle between L and -1 over every gain
// crossover, and the modulus margin the least distance from -1 (1 over the
// sensitivity's peak).
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "loop_model.h"

namespace quorvane::analysis {

struct Crossover {
  double frequency = 0.0;  // [Hz]
  double margin = 0.0;     // phase: 180 - |arg L|, the angle to -1 [deg]; gain: -20 log10 |L| [dB]
};

struct LoopMargins {
  std::vector<Crossover> gain_crossovers;    // |L| = 1, with their phase margins
  std::vector<Crossover> phase_crossovers;   // L real and negative, with their gain margins
  double phase_margin = 0.0;                 // the least over gain_crossovers [deg] (NaN if none)
  double phase_margin_frequency = 0.0;       // [Hz]
  double gain_margin = 0.0;                  // the least positive one: how much the gain may rise [dB] (inf if none)
  double gain_margin_frequency = 0.0;        // [Hz]
  double lower_gain_margin = 0.0;            // the least of the negative ones, as a positive figure:
                                             // how much the gain may fall [dB] (inf if none)
  double lower_gain_margin_frequency = 0.0;  // [Hz]
  double modulus_margin = 0.0;               // the least |1 + L|: the distance from -1
  double modulus_margin_frequency = 0.0;     // [Hz]
};

// Crossovers of `loop` on a log grid of `points` from `from` to `to` [Hz],
// each refined by bisection; grid intervals holding one of `poles` [Hz] are skipped.
LoopMargins loop_margins(const std::function<std::complex<double>(double)>& loop, double from, double to,
                         const std::vector<double>& poles, int points = 4000);

// The margins of a model over (1 Hz, 0.499 of the control rate), its sections' resonances skipped.
LoopMargins loop_margins(const LoopModel& model, const RegulatorTable& table, int points = 4000);

// A resonant section's own margin. Its poles sit on the unit circle at z_h; as its gain grows from zero
// with the rest of the loop closed, the closed loop's pole pair leaves z_h along -r H(z_h), r the section's
// residue at z_h and H = P / (1 + C_rest P) the plant with the sampling and computation delays seen past
// the other sections and Kp. The pair moves inward while the phase of conj(z_h) r H lies within +-90 deg.
struct SectionMargin {
  int harmonic = 0;
  double frequency = 0.0;  // the section's resonance, from its a [Hz]
  double phase = 0.0;      // arg(conj(z_h) r H): the plant's phase as the section sees it [deg]
  double margin = 0.0;     // 90 - |phase| [deg]; negative: the section's poles leave the unit circle
};
std::vector<SectionMargin> section_margins(const LoopModel& model, const RegulatorTable& table);

// The delay margin: the least extra loop delay [s] at which a closed-loop pole reaches the unit circle,
// by a scan of the largest pole's magnitude over the added delay (steps of a tenth of a period) and
// bisection of the first step that crosses 1. NaN for a loop unstable already; infinity if none crosses
// up to `longest` [s] (50 control periods at most).
double delay_margin(const LoopModel& model, double longest = 2e-3);

}  // namespace quorvane::analysis
