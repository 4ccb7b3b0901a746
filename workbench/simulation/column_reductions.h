// Reductions over the columns of a sample block, in independent lanes the
// compiler turns into vector instructions (no reassociation is needed: each
// lane is its own chain). For what may be reduced in any order only: peaks,
// and the test for a non-finite value; a sum that is a figure stays one chain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "running_peak.h"

namespace quorvane::simulation {

constexpr std::size_t kReductionLanes = 4;

// peak raised by value(i), i in [from, to), as raise_peak would one value at
// a time: a NaN is dropped. The order does not matter for values and a peak
// that are never -0, as |x| is not.
template <typename Value>
double raise_peak_over(double peak, std::size_t from, std::size_t to, Value value) {
  double lane[kReductionLanes] = {peak, peak, peak, peak};
  std::size_t i = from;
  for (; i + kReductionLanes <= to; i += kReductionLanes) {
    for (std::size_t j = 0; j < kReductionLanes; ++j) {
      const double v = value(i + j);
      lane[j] = v > lane[j] ? v : lane[j];
    }
  }
  for (; i < to; ++i) raise_peak(lane[0], value(i));
  for (const double l : lane) raise_peak(peak, l);
  return peak;
}

inline double raise_peak_of_abs(double peak, const double* v, std::size_t from, std::size_t to) {
  return raise_peak_over(peak, from, to, [v](std::size_t i) { return std::fabs(v[i]); });
}

// The sum of columns a, b, c and d at points [0, count): finite whenever
// every value is (short of an overflow, which only sends the caller to its
// exact per-value test). Per point a tree of the four, across points lanes.
inline double finite_probe(const double* a, const double* b, const double* c, const double* d, std::size_t count) {
  double lane[kReductionLanes] = {};
  std::size_t i = 0;
  for (; i + kReductionLanes <= count; i += kReductionLanes) {
    for (std::size_t j = 0; j < kReductionLanes; ++j) lane[j] += (a[i + j] + b[i + j]) + (c[i + j] + d[i + j]);
  }
  for (; i < count; ++i) lane[0] += (a[i] + b[i]) + (c[i] + d[i]);
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// The sum of v[0 .. count) likewise: a tree of four per lane.
inline double finite_probe(const double* v, std::size_t count) {
  constexpr std::size_t kStep = 4 * kReductionLanes;
  double lane[kReductionLanes] = {};
  std::size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    for (std::size_t j = 0; j < kReductionLanes; ++j) {
      const double* p = v + i + j;
      lane[j] += (p[0] + p[kReductionLanes]) + (p[2 * kReductionLanes] + p[3 * kReductionLanes]);
    }
  }
  for (; i < count; ++i) lane[0] += v[i];
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

}  // namespace quorvane::simulation
