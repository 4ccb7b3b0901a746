// Tuning of the proportional plus multi-resonant regulator: its gain and one
// row of coefficients per resonant section, fixed for one control period.
// Self-contained, for the library and for tools that predict its response.
#pragma once

#include <cstddef>

namespace quorvane {

// The period the sections are designed for: one computation per 10 kHz carrier period [s].
constexpr double kControlPeriod = 100e-6;

constexpr double kProportionalGain = -0.2;

// One resonant section b (z^-1 - z^-2) / (1 - a z^-1 + z^-2): the zero-order-hold
// discretisation of K s / (s^2 + (h w)^2), a = 2 cos(h w T), b = K sin(h w T) / (h w),
// w = 2 pi 50 [rad/s], T = kControlPeriod, K = 400 for h = 1 and 20 otherwise,
// each rounded to 12 decimal places.
struct ResonantCoefficients {
  int harmonic;    // multiple of 50 [Hz]
  double b;        // coefficient of the error one computation back
  double minus_b;  // coefficient of the error two computations back
  double a;        // coefficient of the section's output one computation back
};

// In the order the section outputs are summed into uk. A harmonic more is a row more.
constexpr ResonantCoefficients kResonantSections[] = {
    {1, 0.039993420588, -0.039993420588, 1.999013120731}, {3, 0.001997040433, -0.001997040433, 1.991123929206},
    {5, 0.00199178547, -0.00199178547, 1.97537668119},    {7, 0.001983918581, -0.001983918581, 1.951833523877},
    {9, 0.001973458382, -0.001973458382, 1.920587371354}, {11, 0.001960429615, -0.001960429615, 1.881761537908},
};
constexpr std::size_t kResonantSectionCount = sizeof kResonantSections / sizeof kResonantSections[0];

// Most sections a regulator record has room for; the library's table uses kResonantSectionCount.
constexpr std::size_t kMaxResonantSections = 16;
static_assert(kResonantSectionCount <= kMaxResonantSections, "the fixed table fits the record");

// A tuning as the regulator code reads it: the gain and the rows, summed in order.
struct RegulatorTable {
  double proportional_gain;
  const ResonantCoefficients* sections;  // section_count rows
  std::size_t section_count;             // 1 .. kMaxResonantSections
};

// The library's own tuning: the constants above.
constexpr RegulatorTable kLibraryTable = {kProportionalGain, kResonantSections, kResonantSectionCount};

}  // namespace quorvane
