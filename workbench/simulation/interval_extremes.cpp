/*
 * Reduces the points around a decimated row to each signal's least and greatest value, so that
 * peaks between the rows are not lost. start() opens a row and sets its range, fold() takes in
 * points piece by piece, and finished() lays the result out in the order of column_names().
 */
#include "interval_extremes.h"

namespace quorvane::simulation {
namespace {

// The order here must match that of the values in fold(); the assertion below checks only the
// count.
const char* const kSignalNames[kExtremeSignals] = {"vref", "vo", "il", "i_load", "pwm1", "pwm2", "uk"};
constexpr std::size_t kOutputSignals[] = {QUORVANE_PU_OUT_PWM1, QUORVANE_PU_OUT_PWM2, QUORVANE_PU_OUT_UK};
constexpr int kMeasuredSignals = 4;  // vref, vo, il, i_load: the block's own arrays
static_assert(kMeasuredSignals + sizeof kOutputSignals / sizeof kOutputSignals[0] == kExtremeSignals,
              "a name per signal");

}  // namespace

// half_ is computed from the corrected decimation_, so that member must be declared before it.
IntervalExtremes::IntervalExtremes(std::int64_t decimation, std::int64_t end)
    : decimation_(decimation > 0 ? decimation : 1), half_(decimation_ / 2), end_(end) {}

std::vector<std::string> IntervalExtremes::column_names() {
  std::vector<std::string> names = {"t_first", "t_last"};
  for (const char* signal : kSignalNames) {
    names.push_back(std::string(signal) + "_min");
    names.push_back(std::string(signal) + "_max");
  }
  return names;
}

void IntervalExtremes::start(Open& row, std::int64_t k) const {
  row = Open{};
  row.k = k;
  // With decimation 10, half_ is 5 and k = 20 spans 15 to 25; near the start the range is cut at
  // 0.
  row.first = k > half_ ? k - half_ : 0;
  row.last = last_row(k) ? end_ - 1 : k + half_;
  // Starting from the opposite infinities lets the first number replace both.
  row.low.fill(HUGE_VAL);
  row.high.fill(-HUGE_VAL);
}

// Takes points from up to but not including to. Pieces must come in time order, because the first
// sets t_first and each later one moves t_last.
void IntervalExtremes::fold(Open& row, const SampleColumns& b, std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (!row.any) row.t_first = b.t[from];
  row.t_last = b.t[to - 1];
  row.any = true;
  // One pass, each signal's least and largest value its own chain; a NaN fails both compares and is dropped.
  std::array<double, kExtremeSignals> low = row.low, high = row.high;
  for (std::size_t i = from; i < to; ++i) {
    const double* out = b.outputs(i);
    const double values[kExtremeSignals] = {b.vref[i],
                                            b.vo[i],
                                            b.il[i],
                                            b.i_load[i],
                                            out[kOutputSignals[0]],
                                            out[kOutputSignals[1]],
                                            out[kOutputSignals[2]]};
    for (int s = 0; s < kExtremeSignals; ++s) {
      low[s] = values[s] < low[s] ? values[s] : low[s];
      high[s] = values[s] > high[s] ? values[s] : high[s];
    }
  }
  row.low = low;
  row.high = high;
}

IntervalExtremes::Row IntervalExtremes::finished(const Open& row) {
  Row out{};
  out[0] = row.t_first;
  out[1] = row.t_last;
  for (int s = 0; s < kExtremeSignals; ++s) {
    // Also true when nothing was folded, as the infinities from start() are still in place.
    const bool none = !(row.low[s] <= row.high[s]);  // every value NaN
    // Signal s takes places 2 + 2s and 3 + 2s, after the two times: vo, s = 1, lands in 4 and 5.
    out[2 + 2 * s] = none ? NAN : row.low[s];
    out[3 + 2 * s] = none ? NAN : row.high[s];
  }
  return out;
}

}  // namespace quorvane::simulation
