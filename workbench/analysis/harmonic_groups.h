// IEC 61000-4-7's grouping of the DFT bins of a window of N whole fundamental
// cycles (N = 10 at 50 Hz, 12 at 60 Hz: bins of f1 / N, harmonic h on bin N h):
// - harmonic group G_g,h: the bins from N h - N/2 to N h + N/2, the two at the
//   edges at half their power (shared with the next group);
// - harmonic subgroup G_sg,h: the bins N h - 1 .. N h + 1;
// - interharmonic group C_ig,h: the bins strictly between harmonics h and h + 1;
// - interharmonic centred subgroup C_isg,h: those less the one beside each harmonic.
// Each value is the root of the sum of its bins' squares, in the bins' unit
// (peak in, peak out). With N odd no bin lies halfway, and a group takes the
// (N - 1) / 2 bins on each side whole.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvane::analysis {

struct HarmonicGroups {
  int bins_per_harmonic = 0;                   // N
  std::vector<double> group;                   // G_g,h, index h = 0 .. max_harmonic (index 0: 0)
  std::vector<double> subgroup;                // G_sg,h, likewise
  std::vector<double> interharmonic_group;     // C_ig,h between h and h + 1, index h = 0 .. max_harmonic - 1
  std::vector<double> interharmonic_subgroup;  // C_isg,h, likewise
};

// bins[k]: amplitude of bin k; bins missing at the top count as 0.
HarmonicGroups harmonic_groups(const std::vector<double>& bins, int bins_per_harmonic, int max_harmonic);

// sqrt(sum of (values[h] / values[1])^2, h = 2 .. up_to): THDG from groups, THDS from subgroups [ratio].
double distortion_ratio(const std::vector<double>& values, int up_to);

// The broadband level around bin k: the root mean square of the bins 2 .. N/2
// away from it on both sides that are not on a harmonic (the bins of the
// interharmonic subgroups beside it) [the bins' unit]; 0 without such bins.
double local_floor(const std::vector<double>& bins, std::size_t k, int bins_per_harmonic);

}  // namespace quorvane::analysis
