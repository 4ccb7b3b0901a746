// The checks of a run's distortion under the standard it is judged by: THD
// and each harmonic against the standard's limits, the total distortion with
// the content between harmonics and above the 50th, the largest component
// that is not a harmonic, and the RMS tracking error. Where a harmonic or a
// component above its limit sits within the broadband noise floor that the
// PWM's resolution sets, the message says so and what a finer dt would show.
#pragma once

#include <string>
#include <vector>

#include "run_verdict.h"

namespace quorvane::simulation {

// A level at most this many times the broadband floor around it is explained by that floor.
constexpr double kFloorExplains = 3.0;

// The RMS tracking error's limit [V]: the reference's RMS times the quadrature
// sum of the fundamental's tolerance and the standard's THD limit.
double rms_error_limit(double reference_amplitude, double thd_limit_percent);

// Checks in the order they are reported; each with its message whether it holds or not.
std::vector<VerdictCheck> distortion_checks(const RunMetrics& m, const RunConditions& c);

// "575 Hz (between h11 and h12)", "2550 Hz (h51, above the 50th)": where a frequency lies.
std::string spectral_place(double frequency, double fundamental, int max_harmonic);

}  // namespace quorvane::simulation
