// The least and the largest value of every step within each decimation interval
// before the full-rate rows, for the signals the run's page draws: the interval
// means of waveforms.csv smooth away a spike between two rows (a current spike of
// one carrier period, an overshoot after a load step), these keep it.
// The row at grid point k = m * decimation covers the steps within half an
// interval of k (a step exactly half an interval away belongs to both its rows),
// as the means do; the last row before `end` covers every step up to `end`, so
// that each step before the full-rate rows lies in some row. A NaN is skipped;
// an interval with no other value gives NaN for both.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid_sample.h"

namespace quorvane::simulation {

// The results folder's file of these rows (a NumPy structured array of the Row columns).
constexpr const char* kWaveformExtremesFile = "waveform_extremes.npy";

// vref, vo, il, i_load, pwm1, pwm2, uk: the drawn signals.
constexpr int kExtremeSignals = 7;
constexpr int kExtremesColumns = 2 + 2 * kExtremeSignals;  // t_first, t_last, then each signal's min and max

class IntervalExtremes {
 public:
  using Row = std::array<double, kExtremesColumns>;
  // Rows at multiples of `decimation` before `end` (the first full-rate point).
  IntervalExtremes(std::int64_t decimation, std::int64_t end);
  // t_first, t_last, vref_min, vref_max, vo_min, ...: the columns of Row.
  static std::vector<std::string> column_names();
  // Points [from, to) of the block (points come in increasing k, each once, all before `end`);
  // `emit(row)` for each row complete.
  template <typename Emit>
  void add(const SampleColumns& b, std::size_t from, std::size_t to, Emit&& emit);
  // The rows still open (the run ended before `end`): emitted as they stand.
  template <typename Emit>
  void flush(Emit&& emit);

 private:
  struct Open {
    std::int64_t k = -1;     // the row's grid point; -1: none
    std::int64_t first = 0;  // its first and last point
    std::int64_t last = 0;
    double t_first = NAN, t_last = NAN;
    std::array<double, kExtremeSignals> low{}, high{};
    bool any = false;  // a point folded in
  };
  void start(Open& row, std::int64_t k) const;
  // Points [from, to) of the block into `row`.
  static void fold(Open& row, const SampleColumns& b, std::size_t from, std::size_t to);
  static Row finished(const Open& row);
  bool last_row(std::int64_t k) const { return decimation_ >= end_ - k; }  // no row after k before `end`

  std::int64_t decimation_;
  std::int64_t half_;  // decimation / 2: a row's reach each side [steps]
  std::int64_t end_;
  Open row_, next_;  // the row filling, and the one after it (begun at a shared point)
};

template <typename Emit>
void IntervalExtremes::add(const SampleColumns& b, std::size_t from, std::size_t to, Emit&& emit) {
  std::size_t i = from;
  while (i < to) {
    const std::int64_t j = b.first_k + static_cast<std::int64_t>(i);
    if (row_.k < 0 || j < row_.first || j > row_.last) {
      // The first point, or one after a gap: the row whose interval holds it (the later of two).
      flush(emit);
      std::int64_t k = j / decimation_ * decimation_;
      const std::int64_t offset = j - k;
      if (offset >= decimation_ - offset && !last_row(k)) k += decimation_;
      start(row_, k);
    }
    // This row's points in the block, up to its last.
    const auto reach = static_cast<std::size_t>(row_.last - j) + 1;
    const std::size_t stop = to - i < reach ? to : i + reach;
    // A point both rows share (the next row begins before this one ends) goes to the next one too.
    if (!last_row(row_.k)) {
      if (next_.k < 0) start(next_, row_.k + decimation_);
      const std::int64_t shared = next_.first;
      const std::int64_t stop_k = b.first_k + static_cast<std::int64_t>(stop);
      if (shared < stop_k) {
        const auto s = static_cast<std::size_t>(shared - b.first_k);
        fold(next_, b, s < i ? i : s, stop);
      }
    }
    fold(row_, b, i, stop);
    i = stop;
    if (b.first_k + static_cast<std::int64_t>(i) > row_.last) {
      emit(finished(row_));
      row_ = next_;
      next_ = Open{};
    }
  }
}

template <typename Emit>
void IntervalExtremes::flush(Emit&& emit) {
  for (Open* row : {&row_, &next_}) {
    if (row->k >= 0 && row->any) emit(finished(*row));
    *row = Open{};
  }
}

}  // namespace quorvane::simulation
