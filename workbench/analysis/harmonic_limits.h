// Limits for each harmonic of a low-voltage supply, in % of the fundamental:
// - IEEE 519-2014, Table 1 (bus voltage at most 1 kV): 5.0 % for every
//   individual harmonic (and 8.0 % THD).
// - IEC 61000-2-2:2002, Table 1: the compatibility levels of individual
//   harmonic voltages in public low-voltage networks, by odd non-multiples of
//   3, odd multiples of 3 and even harmonics.
#pragma once

namespace quorvane::analysis {

constexpr double kIeee519IndividualLimit = 5.0;  // [% of the fundamental]
constexpr int kIec61000_2_2HighestHarmonic = 50;

// IEC 61000-2-2 compatibility level of harmonic h (2 .. 50) [% of the fundamental]; NaN outside.
double iec61000_2_2_level(int h);

// "odd non-triplen", "triplen", "even": the row of IEC 61000-2-2's table.
const char* iec61000_2_2_group(int h);

}  // namespace quorvane::analysis
