#include "nonlinear_load_sizing.h"

#include <cmath>
#include <stdexcept>

namespace quorvane::plant {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kStepsPerCycle = 4000;
constexpr int kSettleCycles = 60;    // R1 C is 7.5 cycles: 60 leave e^-8 of the start
constexpr int kMeasuredCycles = 10;  // after them

}  // namespace

DrawnPower drawn_from_rated_supply(const LoadParameters& load) {
  const NonlinearLoadElements e = nonlinear_elements(load);
  const double r = e.Rs + 2.0 * load.diode_on_resistance;  // the conducting path [ohm]
  const double peak = std::sqrt(2.0) * load.U;             // [V]
  const double w = 2.0 * kPi * load.f;                     // [rad/s]
  const double h = 1.0 / (load.f * kStepsPerCycle);        // [s]
  // The DC capacitor's voltage vd: C dvd/dt = i - vd / R1, the bridge
  // conducting i = (|u| - vd) / r while |u| > vd.
  const auto line_current = [&](double t, double vd) {
    const double u = peak * std::sin(w * t);
    const double drive = std::fabs(u) - vd;
    return drive > 0.0 ? std::copysign(drive / r, u) : 0.0;
  };
  const auto slope = [&](double t, double vd) { return (std::fabs(line_current(t, vd)) - vd / e.R1) / e.C; };
  double vd = 0.9 * peak;  // near where it settles, to settle sooner
  double square_sum = 0.0, power_sum = 0.0;
  const int total = (kSettleCycles + kMeasuredCycles) * kStepsPerCycle;
  for (int n = 0; n < total; ++n) {
    const double t = n * h;
    if (n >= kSettleCycles * kStepsPerCycle) {
      const double i = line_current(t, vd);
      square_sum += i * i;
      power_sum += peak * std::sin(w * t) * i;
    }
    // Classical Runge-Kutta over the step.
    const double k1 = slope(t, vd);
    const double k2 = slope(t + 0.5 * h, vd + 0.5 * h * k1);
    const double k3 = slope(t + 0.5 * h, vd + 0.5 * h * k2);
    const double k4 = slope(t + h, vd + h * k3);
    vd += h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
  }
  const double samples = static_cast<double>(kMeasuredCycles) * kStepsPerCycle;
  return {load.U * std::sqrt(square_sum / samples), power_sum / samples};
}

double rated_element_scale(const LoadParameters& load) {
  if (!(load.S > 0.0 && load.U > 0.0 && load.f > 0.0) || !std::isfinite(load.S * load.U * load.f)) {
    throw std::invalid_argument("the non-linear load's S, U and f must be positive numbers to size it");
  }
  LoadParameters sized = load;
  sized.element_scale = 1.0;
  // The current scales as one over the impedance (but for the diodes' fixed
  // resistance): a few rounds of S drawn / S rated converge.
  for (int round = 0; round < 8; ++round) {
    const double ratio = drawn_from_rated_supply(sized).apparent / load.S;
    if (!std::isfinite(ratio) || !(ratio > 0.0)) {
      throw std::invalid_argument("the non-linear load draws no current to size it by");
    }
    sized.element_scale *= ratio;
    if (std::fabs(ratio - 1.0) <= kSizingTolerance) break;
  }
  return sized.element_scale;
}

}  // namespace quorvane::plant
