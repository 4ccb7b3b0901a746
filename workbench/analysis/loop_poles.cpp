/*
 * Finds the closed loop's modes that do not decay and attributes them to resonant sections by
 * leaving one section out at a time. The full model's poles are filtered, described and sorted;
 * the model is then rebuilt without each section in turn, and a section is charged with each pole
 * whose band comes out clear. A last pass compares the poles' frequencies with the sections'
 * resonances. A stable loop stops after the first model.
 */
#include "loop_poles.h"

#include <algorithm>
#include <cmath>

#include "angles.h"
#include "regulator_response.h"

namespace quorvane::analysis {
namespace {

constexpr double kAttributionBand = 25.0;  // [Hz]: half the spacing of the sections

double frequency_of(std::complex<double> z, double period) { return std::arg(z) / (kTwoPi * period); }

// Whether any pole outside the unit circle lies within the band of `frequency` [Hz].
bool unstable_near(const std::vector<std::complex<double>>& poles, double frequency, double period) {
  return std::any_of(poles.begin(), poles.end(), [&](std::complex<double> z) {
    return std::abs(z) >= 1.0 && std::fabs(std::fabs(frequency_of(z, period)) - frequency) <= kAttributionBand;
  });
}

}  // namespace

std::vector<UnstablePole> unstable_poles(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                                         const LoopConditions& conditions) {
  const LoopModel model(stage, table, conditions);
  const double period = model.control_period();
  std::vector<UnstablePole> found;
  for (const std::complex<double> z : model.closed_loop_poles()) {
    // A conjugate pair yields one entry, its half with the positive imaginary part; real poles are
    // kept too.
    if (std::abs(z) < 1.0 || z.imag() < 0.0) continue;
    UnstablePole pole;
    pole.z = z;
    pole.magnitude = std::abs(z);
    pole.frequency = frequency_of(z, period);
    // Re ln z is ln |z|, so the growth rate depends on the magnitude alone: |z| = 1.01 at T = 100
    // us gives about 99.5 per second.
    const std::complex<double> s = std::log(z) / period;
    pole.growth_rate = s.real();
    pole.damping = -s.real() / std::abs(s);
    found.push_back(pole);
  }
  std::sort(found.begin(), found.end(),
            [](const UnstablePole& a, const UnstablePole& b) { return a.magnitude > b.magnitude; });
  if (found.empty()) return found;

  const std::vector<double> resonances = resonant_frequencies(table, period);
  for (std::size_t i = 0; i < table.section_count; ++i) {
    std::vector<ResonantCoefficients> others;
    for (std::size_t j = 0; j < table.section_count; ++j) {
      if (j != i) others.push_back(table.sections[j]);
    }
    // The reduced table points into `others`, so the poles are taken while that vector is alive.
    const std::vector<std::complex<double>> without =
        LoopModel(stage, RegulatorTable{table.proportional_gain, others.data(), others.size()}, conditions)
            .closed_loop_poles();
    for (UnstablePole& pole : found) {
      if (!unstable_near(without, pole.frequency, period)) pole.sections.push_back(table.sections[i].harmonic);
    }
  }
  for (UnstablePole& pole : found) {
    // Without sections this stays infinite, which leaves beside_resonance false and
    // nearest_harmonic at 0.
    double nearest = INFINITY;
    for (std::size_t i = 0; i < table.section_count; ++i) {
      if (std::fabs(resonances[i] - pole.frequency) < nearest) {
        nearest = std::fabs(resonances[i] - pole.frequency);
        pole.nearest_harmonic = table.sections[i].harmonic;
      }
    }
    pole.beside_resonance = nearest <= kAttributionBand;
  }
  return found;
}

}  // namespace quorvane::analysis
