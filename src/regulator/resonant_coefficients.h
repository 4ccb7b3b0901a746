// Coefficients of the proportional plus multi-resonant regulator, fixed for a
// 100 us control period (10 kHz carrier).
#pragma once

namespace quorvane {

constexpr double kProportionalGain = -0.2;

// One resonant section b (z^-1 - z^-2) / (1 - a z^-1 + z^-2): the zero-order-hold
// discretisation of K s / (s^2 + (h w)^2), a = 2 cos(h w T), b = K sin(h w T) / (h w),
// w = 2 pi 50 [rad/s], T = 100 [us], K = 400 for h = 1 and 20 otherwise,
// each rounded to 12 decimal places.
struct ResonantCoefficients {
  int harmonic;    // multiple of 50 [Hz]
  double b;        // coefficient of the error one computation back
  double minus_b;  // coefficient of the error two computations back
  double a;        // coefficient of the section's output one computation back
};

constexpr ResonantCoefficients kSection1{1, 0.039993420588, -0.039993420588, 1.999013120731};
constexpr ResonantCoefficients kSection3{3, 0.001997040433, -0.001997040433, 1.991123929206};
constexpr ResonantCoefficients kSection5{5, 0.00199178547, -0.00199178547, 1.97537668119};
constexpr ResonantCoefficients kSection7{7, 0.001983918581, -0.001983918581, 1.951833523877};
constexpr ResonantCoefficients kSection9{9, 0.001973458382, -0.001973458382, 1.920587371354};
constexpr ResonantCoefficients kSection11{11, 0.001960429615, -0.001960429615, 1.881761537908};

constexpr ResonantCoefficients kResonantSections[] = {kSection1, kSection3, kSection5,
                                                      kSection7, kSection9, kSection11};

}  // namespace quorvane
