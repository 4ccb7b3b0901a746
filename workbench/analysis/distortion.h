// The distortion of a window's output beyond its harmonic bins: IEC 61000-4-7
// groups and subgroups, the content between harmonics, and the content above
// the 50th harmonic up to the switching frequency's sidebands (reported apart),
// with the largest component that is not a harmonic.
#pragma once

#include <cstddef>
#include <vector>

#include "harmonic_groups.h"

namespace quorvane::analysis {

// A single bin: one line of the spectrum.
struct SpectralLine {
  double frequency = 0.0;  // [Hz]
  double amplitude = 0.0;  // [V peak]
  double percent = 0.0;    // of the fundamental bin
  double floor = 0.0;      // the broadband level around it (local_floor) [V peak per bin]
};

struct DistortionFigures {
  double bin_width = 0.0;              // [Hz]
  int max_harmonic = 50;               // the harmonics judged one by one
  double harmonic_band_top = 0.0;      // top of the last harmonic group [Hz]
  double band_top = 0.0;               // top of the content above it [Hz]
  HarmonicGroups groups;               // [V peak]
  std::vector<double> harmonic_floor;  // local_floor at each harmonic's bin, index h [V peak per bin]
  double thdg = 0.0, thds = 0.0;       // group and subgroup THD up to max_harmonic [%]
  double interharmonic = 0.0;          // every bin between harmonics up to harmonic_band_top [% of fundamental]
  double total_to_max_harmonic = 0.0;  // every bin from 1 to harmonic_band_top but the fundamental's [%]
  double above_max_harmonic = 0.0;     // every bin above harmonic_band_top up to band_top [%]
  double total = 0.0;                  // both [%]
  SpectralLine largest_non_harmonic;   // the largest bin that is neither a harmonic up to max_harmonic nor the mean
  SpectralLine largest_above;          // the largest bin above harmonic_band_top
  bool band_complete = true;           // false: the window's Nyquist bin ends below band_top
};

// bins: peak amplitudes of bins 0 ..; bins_per_harmonic the window's cycles.
DistortionFigures distortion_figures(const std::vector<double>& bins, int bins_per_harmonic, double bin_width,
                                     int max_harmonic, double band_top);

// Top of the content above the harmonics: the switching frequency's second
// carrier group with its sidebands to max_harmonic fundamentals [Hz].
double switching_band_top(double switching_frequency, double fundamental, int max_harmonic);

}  // namespace quorvane::analysis
