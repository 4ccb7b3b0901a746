#include "nonlinear_load_sizing.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvane::plant {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kStepsPerCycle = 4000;
constexpr int kSettleCycles = 60;    // R1 C is 7.5 cycles: 60 leave e^-8 of the start
constexpr int kMeasuredCycles = 10;  // after them
constexpr int kTotalSteps = (kSettleCycles + kMeasuredCycles) * kStepsPerCycle;

// The supply's sine at each Runge-Kutta step's start, middle and end: the
// same for every round of the sizing, which changes only the elements.
struct SupplySines {
  double w = 0.0;  // [rad/s]
  double h = 0.0;  // [s]
  std::vector<double> start, middle, end;

  explicit SupplySines(double f)
      : w(2.0 * kPi * f), h(1.0 / (f * kStepsPerCycle)), start(kTotalSteps), middle(kTotalSteps), end(kTotalSteps) {
    for (int n = 0; n < kTotalSteps; ++n) {
      const double t = n * h;
      start[n] = std::sin(w * t);
      middle[n] = std::sin(w * (t + 0.5 * h));
      end[n] = std::sin(w * (t + h));
    }
  }
};

DrawnPower drawn_power(const LoadParameters& load, const SupplySines& sines) {
  const NonlinearLoadElements e = nonlinear_elements(load);
  const double r = e.Rs + 2.0 * load.diode_on_resistance;  // the conducting path [ohm]
  const double peak = std::sqrt(2.0) * load.U;             // [V]
  const double h = sines.h;
  // The DC capacitor's voltage vd: C dvd/dt = i - vd / R1, the bridge
  // conducting i = (|u| - vd) / r while |u| > vd; `sine` is sin(w t).
  const auto line_current = [&](double sine, double vd) {
    const double u = peak * sine;
    const double drive = std::fabs(u) - vd;
    return drive > 0.0 ? std::copysign(drive / r, u) : 0.0;
  };
  const auto slope = [&](double sine, double vd) { return (std::fabs(line_current(sine, vd)) - vd / e.R1) / e.C; };
  double vd = 0.9 * peak;  // near where it settles, to settle sooner
  double square_sum = 0.0, power_sum = 0.0;
  for (int n = 0; n < kTotalSteps; ++n) {
    if (n >= kSettleCycles * kStepsPerCycle) {
      const double i = line_current(sines.start[n], vd);
      square_sum += i * i;
      power_sum += peak * sines.start[n] * i;
    }
    // Classical Runge-Kutta over the step.
    const double k1 = slope(sines.start[n], vd);
    const double k2 = slope(sines.middle[n], vd + 0.5 * h * k1);
    const double k3 = slope(sines.middle[n], vd + 0.5 * h * k2);
    const double k4 = slope(sines.end[n], vd + h * k3);
    vd += h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
  }
  const double samples = static_cast<double>(kMeasuredCycles) * kStepsPerCycle;
  return {load.U * std::sqrt(square_sum / samples), power_sum / samples};
}

double sized_element_scale(const LoadParameters& load) {
  const SupplySines sines(load.f);
  LoadParameters sized = load;
  sized.element_scale = 1.0;
  // The current scales as one over the impedance (but for the diodes' fixed
  // resistance): a few rounds of S drawn / S rated converge.
  for (int round = 0; round < 8; ++round) {
    const double ratio = drawn_power(sized, sines).apparent / load.S;
    if (!std::isfinite(ratio) || !(ratio > 0.0)) {
      throw std::invalid_argument("the non-linear load draws no current to size it by");
    }
    sized.element_scale *= ratio;
    if (std::fabs(ratio - 1.0) <= kSizingTolerance) break;
  }
  return sized.element_scale;
}

// The last few sizings, by the values they read (S, U, f and the diodes'
// resistance, bit for bit): a sweep's runs size the same load run after run.
// One per thread, so that runs on several threads need no lock.
class SizingMemo {
 public:
  using Key = std::array<double, 4>;
  static Key key_of(const LoadParameters& load) { return {load.S, load.U, load.f, load.diode_on_resistance}; }

  bool find(const Key& key, double& scale) {
    for (std::size_t i = 0; i < filled_; ++i) {
      if (std::memcmp(entries_[i].key.data(), key.data(), sizeof(Key)) == 0) {
        scale = entries_[i].scale;
        return true;
      }
    }
    return false;
  }
  void add(const Key& key, double scale) {
    entries_[next_] = {key, scale};
    next_ = (next_ + 1) % entries_.size();
    if (filled_ < entries_.size()) ++filled_;
  }

 private:
  struct Entry {
    Key key{};
    double scale = 0.0;
  };
  std::array<Entry, 8> entries_{};
  std::size_t filled_ = 0, next_ = 0;
};

}  // namespace

DrawnPower drawn_from_rated_supply(const LoadParameters& load) { return drawn_power(load, SupplySines(load.f)); }

double rated_element_scale(const LoadParameters& load) {
  if (!(load.S > 0.0 && load.U > 0.0 && load.f > 0.0) || !std::isfinite(load.S * load.U * load.f)) {
    throw std::invalid_argument("the non-linear load's S, U and f must be positive numbers to size it");
  }
  thread_local SizingMemo memo;
  const SizingMemo::Key key = SizingMemo::key_of(load);
  double scale = 0.0;
  if (memo.find(key, scale)) return scale;
  scale = sized_element_scale(load);
  memo.add(key, scale);
  return scale;
}

}  // namespace quorvane::plant
