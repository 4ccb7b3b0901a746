// IEC 61000-4-7 groups and subgroups, the content between and above the
// harmonics, the standards' limits and the PWM resolution, on signals whose
// content is known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "angles.h"
#include "distortion.h"
#include "distortion_verdict.h"
#include "harmonic_limits.h"
#include "harmonic_groups.h"
#include "pwm_resolution.h"
#include "standards.h"
#include "window_spectrum.h"

namespace quorvane {
namespace {

struct Tone {
  double frequency;  // [Hz]
  double amplitude;  // [V peak]
  double phase;      // [rad], of a cosine
};

// n samples at dt of the tones.
std::vector<double> signal(const std::vector<Tone>& tones, std::size_t n, double dt) {
  std::vector<double> x(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (const Tone& tone : tones) {
      x[k] += tone.amplitude * std::cos(kTwoPi * tone.frequency * static_cast<double>(k) * dt + tone.phase);
    }
  }
  return x;
}

// 10 cycles of 50 Hz at 10 us: 5 Hz bins, h on bin 10 h.
constexpr double kDt = 1e-5;
constexpr std::size_t kWindow = 20000;
constexpr double kF1 = 311.0, kH11 = 9.0, kMid = 40.0, kNear = 7.0, kAbove = 12.0;  // [V peak]

// The fundamental, h11, a line halfway to h12 (575 Hz), one 15 Hz above h11
// (565 Hz), one above the 50th (2550 Hz, h51) and a 20 kHz sideband.
const std::vector<Tone> kTones = {{50.0, kF1, 0.3},    {550.0, kH11, 1.0},    {575.0, kMid, 0.2},
                                  {565.0, kNear, 2.0}, {2550.0, kAbove, 0.5}, {19950.0, 0.5, 0.0}};

TEST(HarmonicGroups, GroupsAndSubgroupsOfKnownLines) {
  const auto x = signal(kTones, kWindow, kDt);
  const auto bins = analysis::window_bin_amplitudes(x.data(), x.size(), 5000);
  const auto g = analysis::harmonic_groups(bins, 10, 50);
  constexpr double kTol = 1e-9;
  EXPECT_NEAR(g.group[1], kF1, kTol * kF1);
  EXPECT_NEAR(g.subgroup[1], kF1, kTol * kF1);
  // The halfway line is shared: half its power in each group beside it.
  EXPECT_NEAR(g.group[11], std::sqrt(kH11 * kH11 + kNear * kNear + 0.5 * kMid * kMid), kTol * kF1);
  EXPECT_NEAR(g.group[12], std::sqrt(0.5) * kMid, kTol * kF1);
  // Subgroups take the harmonic's bin and one each side: neither line.
  EXPECT_NEAR(g.subgroup[11], kH11, kTol * kF1);
  EXPECT_NEAR(g.subgroup[12], 0.0, kTol * kF1);
  // Between h11 and h12: both lines, in the group and in the centred subgroup (bins 112 .. 118).
  const double between = std::sqrt(kMid * kMid + kNear * kNear);
  EXPECT_NEAR(g.interharmonic_group[11], between, kTol * kF1);
  EXPECT_NEAR(g.interharmonic_subgroup[11], between, kTol * kF1);
  EXPECT_NEAR(g.interharmonic_group[10], 0.0, kTol * kF1);
  // h51 is beyond the 50th group.
  EXPECT_NEAR(analysis::distortion_ratio(g.group, 50), std::sqrt(kH11 * kH11 + kNear * kNear + kMid * kMid) / kF1,
              1e-9);
  EXPECT_NEAR(analysis::distortion_ratio(g.subgroup, 50), kH11 / kF1, 1e-9);
}

TEST(HarmonicGroups, GroupsTileTheSpectrumForEvenAndOddCycles) {
  // Bins of 1 .. 200 with no harmonic structure: the groups of h 1 .. H hold
  // every bin from N/2 to N H + N/2 once (the shared ones half in each).
  std::vector<double> bins(200);
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = 1.0 + 0.01 * static_cast<double>((k * 37) % 11);
  for (const int n : {10, 12, 9}) {
    const int harmonics = 10;
    const auto g = analysis::harmonic_groups(bins, n, harmonics);
    double groups = 0.0, covered = 0.0;
    for (int h = 1; h <= harmonics; ++h) groups += g.group[static_cast<std::size_t>(h)] * g.group[h];
    const int first = n - n / 2, last = n * harmonics + n / 2;
    for (int k = first; k <= last; ++k) {
      const double weight = n % 2 == 0 && (k == first || k == last) ? 0.5 : 1.0;
      covered += weight * bins[static_cast<std::size_t>(k)] * bins[static_cast<std::size_t>(k)];
    }
    EXPECT_NEAR(groups, covered, 1e-9 * covered) << n << " cycles";
    // Harmonic bins and interharmonic groups tile from bin N to bin N H.
    double tiles = 0.0, all = 0.0;
    for (int h = 1; h < harmonics; ++h) {
      const double on = bins[static_cast<std::size_t>(n) * static_cast<std::size_t>(h)];
      tiles += on * on + g.interharmonic_group[h] * g.interharmonic_group[h];
    }
    for (int k = n; k < n * harmonics; ++k) all += bins[static_cast<std::size_t>(k)] * bins[k];
    EXPECT_NEAR(tiles, all, 1e-9 * all) << n << " cycles";
  }
}

TEST(HarmonicGroups, LocalFloorIsTheBinsBesideTheSubgroup) {
  std::vector<double> bins(60, 0.0);
  for (int k = 22; k <= 28; ++k) bins[static_cast<std::size_t>(k)] = 2.0;  // around h3 at bin 30 ...
  for (int k = 32; k <= 35; ++k) bins[static_cast<std::size_t>(k)] = 2.0;
  bins[30] = 50.0;  // the harmonic, and its subgroup's bins, are not the floor
  bins[29] = bins[31] = 30.0;
  // Bins 25 .. 28 and 32 .. 35 (2 .. 5 away): all 2.
  EXPECT_DOUBLE_EQ(analysis::local_floor(bins, 30, 10), 2.0);
  bins[25] = 0.0;
  EXPECT_DOUBLE_EQ(analysis::local_floor(bins, 30, 10), std::sqrt(7.0 * 4.0 / 8.0));
}

TEST(WindowSpectrum, FftAndBinByBinAgree) {
  // 19997 samples are a prime: bin by bin; 20000: by the FFT. Whole cycles of bins 37 and 1200 in both.
  for (const std::size_t n : {std::size_t{20000}, std::size_t{19997}}) {
    const double window = static_cast<double>(n) * kDt;  // [s]
    const auto x = signal({{37.0 / window, 3.0, 0.4}, {1200.0 / window, 0.25, 1.0}, {0.0, 0.7, 0.0}}, n, kDt);
    const auto bins = analysis::window_bin_amplitudes(x.data(), n, 1500);
    ASSERT_EQ(bins.size(), 1500u);
    EXPECT_NEAR(bins[0], 0.7, 1e-9) << n;
    EXPECT_NEAR(bins[37], 3.0, 1e-9) << n;
    EXPECT_NEAR(bins[1200], 0.25, 1e-9) << n;
    EXPECT_NEAR(bins[500], 0.0, 1e-9) << n;
  }
  EXPECT_EQ(analysis::largest_prime_factor(19997), 19997u);
  EXPECT_EQ(analysis::largest_prime_factor(200000), 5u);
  // No more bins than the window's Nyquist bin.
  const std::vector<double> short_window(16, 1.0);
  EXPECT_EQ(analysis::window_bin_amplitudes(short_window.data(), 16, 100).size(), 9u);
}

TEST(Distortion, TotalsAndTheLargestComponentThatIsNotAHarmonic) {
  const auto x = signal(kTones, kWindow, kDt);
  const double top = analysis::switching_band_top(10000.0, 50.0, 50);
  EXPECT_DOUBLE_EQ(top, 22500.0);
  const auto bins = analysis::window_bin_amplitudes(x.data(), x.size(), 4501);
  const auto d = analysis::distortion_figures(bins, 10, 5.0, 50, top);
  EXPECT_DOUBLE_EQ(d.harmonic_band_top, 2525.0);
  EXPECT_TRUE(d.band_complete);
  const double percent = 100.0 / kF1;
  EXPECT_NEAR(d.interharmonic, std::sqrt(kMid * kMid + kNear * kNear) * percent, 1e-8);
  EXPECT_NEAR(d.total_to_max_harmonic, std::sqrt(kMid * kMid + kNear * kNear + kH11 * kH11) * percent, 1e-8);
  EXPECT_NEAR(d.above_max_harmonic, std::sqrt(kAbove * kAbove + 0.25) * percent, 1e-8);
  EXPECT_NEAR(d.total, std::sqrt(kMid * kMid + kNear * kNear + kH11 * kH11 + kAbove * kAbove + 0.25) * percent, 1e-8);
  EXPECT_DOUBLE_EQ(d.largest_non_harmonic.frequency, 575.0);
  EXPECT_NEAR(d.largest_non_harmonic.amplitude, kMid, 1e-8);
  EXPECT_DOUBLE_EQ(d.largest_above.frequency, 2550.0);
  EXPECT_NEAR(d.largest_above.amplitude, kAbove, 1e-8);
  // A window's Nyquist bin below the band's top: said so.
  const auto cut =
      analysis::distortion_figures(std::vector<double>(bins.begin(), bins.begin() + 3000), 10, 5.0, 50, top);
  EXPECT_FALSE(cut.band_complete);
  EXPECT_DOUBLE_EQ(cut.band_top, 14995.0);  // the last bin given
}

TEST(Standards, NamesLimitsAndTheLimitOfAComponentBetweenHarmonics) {
  ASSERT_TRUE(analysis::standard_named("ieee519"));
  ASSERT_TRUE(analysis::standard_named("iec62040-3"));
  EXPECT_FALSE(analysis::standard_named("iec"));
  const auto& ieee = analysis::standard(analysis::StandardId::ieee519);
  const auto& iec = analysis::standard(analysis::StandardId::iec62040_3);
  EXPECT_EQ(ieee.thd_up_to, 50);
  EXPECT_EQ(iec.thd_up_to, 40);
  EXPECT_TRUE(iec.levels_fail && iec.on_subgroups && !iec.ieee519_individual);
  EXPECT_TRUE(!ieee.levels_fail && !ieee.on_subgroups && ieee.ieee519_individual);
  EXPECT_DOUBLE_EQ(analysis::non_harmonic_limit(ieee, 11.5), 5.0);
  // Between h11 (3.5 %) and h12 (0.25 10/12 + 0.25 %): the lower.
  EXPECT_DOUBLE_EQ(analysis::non_harmonic_limit(iec, 11.5), 0.25 * 10.0 / 12.0 + 0.25);
  EXPECT_DOUBLE_EQ(analysis::non_harmonic_limit(iec, 4.5), 1.0);   // h4 1 %, h5 6 %
  EXPECT_DOUBLE_EQ(analysis::non_harmonic_limit(iec, 51.0), 0.3);  // h50's level above the 50th
  EXPECT_DOUBLE_EQ(analysis::non_harmonic_limit(iec, 0.5), 2.0);   // below h2: h2's
}

TEST(PwmResolution, CountsAndVoltsPerCountAsTheCarrierTruncates) {
  const auto coarse = simulation::pwm_resolution(10000.0, 1e-6, 400.0, 5.0);
  EXPECT_DOUBLE_EQ(coarse.counts_per_half_carrier, 50.0);
  EXPECT_DOUBLE_EQ(coarse.volts_per_count, 16.0);
  // A uniform rounding of 16 V over 1000 bins of 5 Hz up to 5 kHz.
  EXPECT_NEAR(coarse.bridge_noise_per_bin, std::sqrt(2.0) * 16.0 / std::sqrt(12.0) / std::sqrt(1000.0), 1e-12);
  const auto fine = simulation::pwm_resolution(10000.0, 1e-7, 400.0, 5.0);
  EXPECT_DOUBLE_EQ(fine.counts_per_half_carrier, 500.0);
  EXPECT_DOUBLE_EQ(fine.volts_per_count, 1.6);
  // 33 calls per carrier (dt 3 us): 16 counts, not 16.5.
  EXPECT_DOUBLE_EQ(simulation::pwm_resolution(10000.0, 3e-6, 400.0, 5.0).counts_per_half_carrier, 16.0);
  // No whole count: no resolution to speak of, and no conversion out of range.
  EXPECT_EQ(simulation::pwm_resolution(10000.0, 1e-3, 400.0, 5.0).volts_per_count, 0.0);
  EXPECT_EQ(simulation::pwm_resolution(1e-300, 1e-300, 400.0, 5.0).volts_per_count, 0.0);
}

TEST(DistortionVerdict, ErrorLimitAndWhereAFrequencyLies) {
  EXPECT_NEAR(simulation::rms_error_limit(311.0, 8.0), 311.0 / std::sqrt(2.0) * std::sqrt(0.02 * 0.02 + 0.08 * 0.08),
              1e-12);
  EXPECT_EQ(simulation::spectral_place(575.0, 50.0, 50), "575 Hz (between h11 and h12)");
  EXPECT_EQ(simulation::spectral_place(2550.0, 50.0, 50), "2550 Hz (h51, above the 50th)");
  EXPECT_EQ(simulation::spectral_place(19955.0, 50.0, 50), "19955 Hz (above the 50th)");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A run's figures with one harmonic (h27, single bin and subgroup alike) and a
// floor around it, for the distortion checks alone.
simulation::RunMetrics metrics_with(double h27_percent, double floor_volts, double total_percent) {
  simulation::RunMetrics m;
  m.reference_amplitude = m.fundamental_amplitude = 311.0;
  m.thd40 = m.thd50 = h27_percent;
  m.rms_error = 6.0;
  auto& d = m.distortion;
  d.max_harmonic = 50;
  d.band_top = 22500.0;
  d.groups.bins_per_harmonic = 10;
  d.groups.subgroup.assign(51, 0.0);
  d.groups.subgroup[1] = 311.0;
  d.groups.subgroup[27] = 3.11 * h27_percent;
  d.harmonic_floor.assign(51, floor_volts);
  for (int h = 2; h <= 50; ++h) {
    m.harmonic_limits.push_back(
        {h, h == 27 ? h27_percent : 0.0, analysis::kIeee519IndividualLimit, analysis::iec61000_2_2_level(h)});
  }
  d.total = total_percent;
  d.largest_non_harmonic = {575.0, 3.11 * total_percent, total_percent, floor_volts};
  m.pwm_resolution = simulation::pwm_resolution(10000.0, 1e-6, 400.0, 5.0);
  return m;
}

const simulation::VerdictCheck* find(const std::vector<simulation::VerdictCheck>& checks, const std::string& name) {
  for (const auto& c : checks) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TEST(DistortionVerdict, ChecksByStandardAndTheRoundingsReach) {
  struct Case {
    const char* what;
    analysis::StandardId standard;
    double h27, floor, total;       // [%, V per bin, %]
    bool levels_hold, levels_fail;  // the IEC 61000-2-2 check
    bool rounding_named;            // its message bounds the rounding's part
    bool total_holds, component_holds;
  };
  const Case cases[] = {
      // 0.39 % = 1.21 V; 3 sqrt(10) 0.2 V = 1.9 V: within the rounding's reach.
      {"ieee519, h27 near its floor", analysis::StandardId::ieee519, 0.39, 0.2, 0.3, false, false, true, true, true},
      // Under IEC the subgroup holds two more bins of floor: 3 sqrt(12) 0.2 V.
      {"iec62040-3, h27 near its floor", analysis::StandardId::iec62040_3, 0.39, 0.2, 0.3, false, true, true, true,
       true},
      // A floor of 0.02 V: 0.2 V at most, far below 1.21 V; 575 Hz at 0.6 % above the lower level beside it
      // (h12's 0.458 %), which IEEE 519's 5 % lets pass.
      {"iec62040-3, h27 far above its floor", analysis::StandardId::iec62040_3, 0.39, 0.02, 0.6, false, true, false,
       true, false},
      {"ieee519, 575 Hz at 0.6 %", analysis::StandardId::ieee519, 0.39, 0.02, 0.6, false, false, false, true, true},
      {"ieee519, 575 Hz at 9 %", analysis::StandardId::ieee519, 0.1, 0.02, 9.0, true, false, false, false, false},
  };
  for (const Case& k : cases) {
    simulation::RunConditions c;
    c.standard = k.standard;
    const auto checks = simulation::distortion_checks(metrics_with(k.h27, k.floor, k.total), c);
    const auto* levels = find(checks, "harmonics_iec61000_2_2");
    ASSERT_NE(levels, nullptr) << k.what;
    EXPECT_EQ(levels->holds, k.levels_hold) << k.what;
    EXPECT_EQ(levels->fails_run, k.levels_fail) << k.what;
    EXPECT_EQ(levels->message.find("can put on a harmonic") != std::string::npos, k.rounding_named)
        << k.what << ": " << levels->message;
    EXPECT_EQ(find(checks, "harmonics_ieee519") != nullptr, k.standard == analysis::StandardId::ieee519) << k.what;
    const auto* total = find(checks, "total_distortion");
    ASSERT_NE(total, nullptr) << k.what;
    EXPECT_EQ(total->holds, k.total_holds) << k.what;
    EXPECT_NE(total->message.find("at 575 Hz (between h11 and h12)"), std::string::npos) << total->message;
    const auto* component = find(checks, "non_harmonic_component");
    ASSERT_NE(component, nullptr) << k.what;
    EXPECT_EQ(component->holds, k.component_holds) << k.what << ": " << component->message;
    const auto* error = find(checks, "rms_tracking_error");
    ASSERT_NE(error, nullptr) << k.what;
    EXPECT_TRUE(error->holds) << k.what;
    EXPECT_NEAR(error->limit, simulation::rms_error_limit(311.0, 8.0), 1e-12);
  }
}

}  // namespace
}  // namespace quorvane
