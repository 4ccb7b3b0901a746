#include "harmonic_spectrum.h"

#include <algorithm>
#include <cmath>

#include "worker_threads.h"

#if QUORVANE_HAVE_THREADS
#  include <system_error>
#  include <thread>
#endif

#include "angles.h"

namespace quorvane::analysis {

double HarmonicSpectrum::thd(int up_to) const {
  double sum = 0.0;
  for (int h = 2; h <= up_to && h < static_cast<int>(phasors.size()); ++h) sum += std::norm(phasors[h]);
  return std::sqrt(sum) / amplitude(1);
}

namespace {

// Harmonics advanced together: independent rotation chains, so the loop is
// not bound by the latency of one chain. Each harmonic's operations are the
// same, in the same order, as when it is computed alone.
constexpr int kChains = 8;

// Each bin by a rotating phasor, exact cos/sin every kResync samples so the
// rounding of the rotation does not build up over the window.
constexpr std::size_t kResync = 1024;

// Bins first_h .. first_h + Chains - 1 into `sums` (unscaled).
template <int Chains>
void rotate_chains(const double* samples, std::size_t n, int cycles, int first_h, std::complex<double>* sums) {
  double step[Chains], rotate_re[Chains], rotate_im[Chains];
  double sum_re[Chains] = {}, sum_im[Chains] = {}, turn_re[Chains], turn_im[Chains];
  for (int c = 0; c < Chains; ++c) {
    const double bin = static_cast<double>(first_h + c) * cycles;  // cycles of the harmonic in the window
    step[c] = -kTwoPi * bin / static_cast<double>(n);
    rotate_re[c] = std::cos(step[c]);
    rotate_im[c] = std::sin(step[c]);
  }
  for (std::size_t block = 0; block < n; block += kResync) {
    for (int c = 0; c < Chains; ++c) {
      const double angle = step[c] * static_cast<double>(block);
      turn_re[c] = std::cos(angle);
      turn_im[c] = std::sin(angle);
    }
    const std::size_t end = n - block < kResync ? n : block + kResync;
    for (std::size_t j = block; j < end; ++j) {
      const double x = samples[j];
      for (int c = 0; c < Chains; ++c) {
        sum_re[c] += x * turn_re[c];
        sum_im[c] += x * turn_im[c];
        const double next_re = turn_re[c] * rotate_re[c] - turn_im[c] * rotate_im[c];
        turn_im[c] = turn_re[c] * rotate_im[c] + turn_im[c] * rotate_re[c];
        turn_re[c] = next_re;
      }
    }
  }
  for (int c = 0; c < Chains; ++c) sums[c] = {sum_re[c], sum_im[c]};
}

// A bin's sum scaled to the harmonic's peak phasor (the mean alone for h = 0).
std::complex<double> scaled(std::complex<double> sum, int h, std::size_t n) {
  return sum * ((h == 0 ? 1.0 : 2.0) / static_cast<double>(n));
}

}  // namespace

std::complex<double> harmonic_phasor(const double* samples, std::size_t n, int cycles, int h) {
  if (n == 0) return {};
  std::complex<double> sum;
  rotate_chains<1>(samples, n, cycles, h, &sum);
  return scaled(sum, h, n);
}

HarmonicSpectrum harmonic_spectrum(const double* samples, std::size_t n, int cycles, int max_harmonic,
                                   int max_threads) {
  HarmonicSpectrum spectrum;
  spectrum.phasors.resize(static_cast<std::size_t>(max_harmonic) + 1);
  if (n == 0) return spectrum;
  const int groups = max_harmonic / kChains + 1;
  // Group g on worker g % workers: the groups are independent, so the bins do not depend on the split.
  const auto run_groups = [&](int worker, int workers) {
    for (int g = worker; g < groups; g += workers) {
      const int first = g * kChains;
      std::complex<double> sums[kChains];
      rotate_chains<kChains>(samples, n, cycles, first, sums);  // the last group's extra bins are dropped
      for (int c = 0; c < kChains && first + c <= max_harmonic; ++c) {
        const int h = first + c;
        spectrum.phasors[static_cast<std::size_t>(h)] = scaled(sums[c], h, n);
      }
    }
  };
#if QUORVANE_HAVE_THREADS
  const int cores = static_cast<int>(trace::usable_cores());
  const int workers = std::min(groups, max_threads > 0 ? max_threads : std::clamp(cores, 1, 8));
  std::vector<std::thread> threads;
  int started = 1;
  try {
    for (; started < workers; ++started) threads.emplace_back(run_groups, started, workers);
  } catch (const std::system_error&) {
    // No more threads: this one takes the groups of the workers not started.
  }
  for (int w = 0; w < workers; ++w) {
    if (w == 0 || w >= started) run_groups(w, workers);
  }
  for (std::thread& thread : threads) thread.join();
#else
  static_cast<void>(max_threads);
  run_groups(0, 1);
#endif
  return spectrum;
}

}  // namespace quorvane::analysis
