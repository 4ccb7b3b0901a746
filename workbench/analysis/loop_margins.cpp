/*
 * Measures how far a loop gain L stays from -1, sampling it on a logarithmic frequency grid.
 * Changes of sign between neighbouring points bracket the crossovers, bisection refines them, and
 * the least margins are picked from the collected lists at the end. The section and delay margins
 * do not use that grid: the first works from the residue at each resonance, the second from the
 * closed loop's largest pole magnitude as delay is added.
 */
#include "loop_margins.h"

#include <cmath>
#include <limits>

#include "angles.h"
#include "regulator_response.h"

namespace quorvane::analysis {
namespace {

// The angle between L and -1 [deg]: the phase lag or lead that would put this crossover on -1.
double phase_margin_deg(std::complex<double> l) { return 180.0 - std::fabs(std::arg(l)) * 180.0 / kPi; }

// A root of g between a and b (g(a), g(b) of opposite signs), on a log scale.
double bisect(const std::function<double(double)>& g, double a, double b) {
  double ga = g(a);
  for (int i = 0; i < 60; ++i) {
    const double mid = std::sqrt(a * b);
    const double gm = g(mid);
    // The half whose ends differ in sign is kept, so a and b go on bracketing the root; sixty
    // halvings shrink the interval to rounding level.
    if ((gm < 0.0) == (ga < 0.0)) {
      a = mid;
      ga = gm;
    } else {
      b = mid;
    }
  }
  return std::sqrt(a * b);
}

}  // namespace

LoopMargins loop_margins(const std::function<std::complex<double>(double)>& loop, double from, double to,
                         const std::vector<double>& poles, int points) {
  // The logarithm turns |L| = 1 into a sign change at zero, which bisect needs.
  const auto log_gain = [&](double f) { return std::log(std::abs(loop(f))); };
  const auto imaginary = [&](double f) { return loop(f).imag(); };
  LoopMargins m;
  m.modulus_margin = std::abs(1.0 + loop(from));
  m.modulus_margin_frequency = from;
  double previous_f = from;
  std::complex<double> previous = loop(from);
  for (int i = 1; i < points; ++i) {
    // Needs from above 0 and at least two points, or the ratio and the exponent break down.
    const double f = from * std::pow(to / from, static_cast<double>(i) / (points - 1));
    const std::complex<double> l = loop(f);
    if (std::abs(1.0 + l) < m.modulus_margin) {
      m.modulus_margin = std::abs(1.0 + l);
      m.modulus_margin_frequency = f;
    }
    bool pole_inside = false;
    // Both ends are inclusive, so a pole exactly on a grid point rules out the intervals on both
    // sides of it.
    for (const double pole : poles) pole_inside = pole_inside || (pole >= previous_f && pole <= f);
    if (!pole_inside) {
      if ((std::abs(previous) < 1.0) != (std::abs(l) < 1.0)) {
        const double fc = bisect(log_gain, previous_f, f);
        m.gain_crossovers.push_back({fc, phase_margin_deg(loop(fc))});
      }
      // Both real parts must be negative, since a crossing of the positive real axis says nothing
      // about -1.
      if ((previous.imag() < 0.0) != (l.imag() < 0.0) && previous.real() < 0.0 && l.real() < 0.0) {
        const double fp = bisect(imaginary, previous_f, f);
        const std::complex<double> lp = loop(fp);
        // A sign change can also come from a jump, where bisection ends with a large imaginary
        // part; only a true root passes.
        if (std::fabs(lp.imag()) <= 1e-6 * std::abs(lp))
          m.phase_crossovers.push_back({fp, -20.0 * std::log10(std::abs(lp))});
      }
    }
    previous_f = f;
    previous = l;
  }
  // The least |1 + L| between the grid points beside the least one, by golden sections.
  const double ratio = std::pow(to / from, 1.0 / (points - 1));
  // The bracket spans one grid interval on each side of the least point, clipped to the scanned
  // range.
  double a = std::fmax(from, m.modulus_margin_frequency / ratio), b = std::fmin(to, m.modulus_margin_frequency * ratio);
  for (int i = 0; i < 80; ++i) {
    const double c = a * std::pow(b / a, 0.382), d = a * std::pow(b / a, 0.618);
    if (std::abs(1.0 + loop(c)) < std::abs(1.0 + loop(d))) {
      b = d;
    } else {
      a = c;
    }
  }
  const double least = std::sqrt(a * b);
  // The refined point replaces the grid's only if it is lower, so the search cannot worsen the
  // result.
  if (std::abs(1.0 + loop(least)) < m.modulus_margin) {
    m.modulus_margin = std::abs(1.0 + loop(least));
    m.modulus_margin_frequency = least;
  }
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity lets the first crossover win the comparison below; without crossovers the NaN stays.
  m.phase_margin = m.gain_crossovers.empty() ? std::numeric_limits<double>::quiet_NaN() : inf;
  for (const Crossover& c : m.gain_crossovers) {
    if (c.margin < m.phase_margin) {
      m.phase_margin = c.margin;
      m.phase_margin_frequency = c.frequency;
    }
  }
  m.gain_margin = m.lower_gain_margin = inf;
  for (const Crossover& c : m.phase_crossovers) {
    // |L| = 0.5 gives +6.02 dB, room to raise the gain; |L| = 2 gives -6.02 dB, kept below as 6.02
    // dB of room to lower it.
    if (c.margin >= 0.0 && c.margin < m.gain_margin) {
      m.gain_margin = c.margin;
      m.gain_margin_frequency = c.frequency;
    }
    if (c.margin < 0.0 && -c.margin < m.lower_gain_margin) {
      m.lower_gain_margin = -c.margin;
      m.lower_gain_margin_frequency = c.frequency;
    }
  }
  return m;
}

LoopMargins loop_margins(const LoopModel& model, const RegulatorTable& table, int points) {
  const double nyquist = 0.5 / model.control_period();
  return loop_margins([&model](double f) { return model.loop_gain(f); }, 1.0, 0.998 * nyquist,
                      resonant_frequencies(table, model.control_period()), points);
}

std::vector<SectionMargin> section_margins(const LoopModel& model, const RegulatorTable& table) {
  const double period = model.control_period();
  const std::vector<double> resonances = resonant_frequencies(table, period);
  std::vector<SectionMargin> margins;
  for (std::size_t i = 0; i < table.section_count; ++i) {
    const ResonantCoefficients& section = table.sections[i];
    std::vector<ResonantCoefficients> others;
    for (std::size_t j = 0; j < table.section_count; ++j) {
      if (j != i) others.push_back(table.sections[j]);
    }
    // This table points into others, so others must outlive its use. The section under test is
    // left out because its own gain is unbounded at f.
    const RegulatorTable rest{table.proportional_gain, others.data(), others.size()};
    // Relies on resonances being in the order of table.sections.
    const double f = resonances[i];
    // The residue below divides by z - conj(z), which is zero at 0 Hz and at half the control
    // rate, so f must lie strictly between them.
    const std::complex<double> z = std::polar(1.0, kTwoPi * f * period);
    // b (z^-1 - z^-2) / (1 - a z^-1 + z^-2) = b (z - 1) / ((z - z_h)(z - conj z_h)).
    const std::complex<double> residue = section.b * (z - 1.0) / (z - std::conj(z));
    const std::complex<double> p = model.plant(f);
    // Closes the loop through the proportional gain and the other sections, giving the plant as
    // this section sees it.
    const std::complex<double> seen = p / (1.0 + predicted_regulator_response(f, rest, period) * p);
    const double phase = std::arg(std::conj(z) * residue * seen) * 180.0 / kPi;
    // A phase of 60 deg leaves a margin of 30 deg; -120 deg gives -30 deg.
    margins.push_back({section.harmonic, f, phase, 90.0 - std::fabs(phase)});
  }
  return margins;
}

double delay_margin(const LoopModel& model, double longest) {
  const auto excess = [&model](double delay) { return model.spectral_radius(delay) - 1.0; };
  // The negated test also sends a NaN radius to the NaN result.
  if (!(excess(0.0) < 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double step = 0.1 * model.control_period();
  // Beyond 100 periods closed_loop_poles throws, so the scan is capped well short of that.
  longest = std::fmin(longest, 50.0 * model.control_period());  // within the model's reach of 100 periods
  for (double below = 0.0; below < longest; below += step) {
    double above = std::fmin(below + step, longest);
    // Each pass starts from a delay already found stable, so low and above bracket the first
    // crossing seen. A NaN radius counts as crossed.
    if (excess(above) < 0.0) continue;
    double low = below;
    // The tolerance is in seconds: a 10 us step reaches 1e-12 after about 24 halvings, well within
    // the 50 allowed.
    for (int i = 0; i < 50 && above - low > 1e-12; ++i) {
      const double mid = 0.5 * (low + above);
      (excess(mid) < 0.0 ? low : above) = mid;
    }
    return 0.5 * (low + above);
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace quorvane::analysis
