#include "interval_extremes.h"

#include "column_reductions.h"

namespace quorvane::simulation {
namespace {

const char* const kSignalNames[kExtremeSignals] = {"vref", "vo", "il", "i_load", "pwm1", "pwm2", "uk"};
constexpr std::size_t kOutputSignals[] = {QUORVANE_PU_OUT_PWM1, QUORVANE_PU_OUT_PWM2, QUORVANE_PU_OUT_UK};
constexpr int kMeasuredSignals = 4;  // vref, vo, il, i_load: the block's own arrays
static_assert(kMeasuredSignals + sizeof kOutputSignals / sizeof kOutputSignals[0] == kExtremeSignals,
              "a name per signal");

// low and high widened by value(i), i in [from, to): NaN is dropped. In
// independent lanes, which the compiler turns into vector minimum and maximum.
template <typename Value>
void widen(double& low, double& high, std::size_t from, std::size_t to, Value value) {
  double lows[kReductionLanes] = {low, low, low, low};
  double highs[kReductionLanes] = {high, high, high, high};
  std::size_t i = from;
  for (; i + kReductionLanes <= to; i += kReductionLanes) {
    for (std::size_t j = 0; j < kReductionLanes; ++j) {
      const double v = value(i + j);
      lows[j] = v < lows[j] ? v : lows[j];
      highs[j] = v > highs[j] ? v : highs[j];
    }
  }
  for (; i < to; ++i) {
    const double v = value(i);
    lows[0] = v < lows[0] ? v : lows[0];
    highs[0] = v > highs[0] ? v : highs[0];
  }
  for (std::size_t j = 0; j < kReductionLanes; ++j) {
    low = lows[j] < low ? lows[j] : low;
    high = highs[j] > high ? highs[j] : high;
  }
}

}  // namespace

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
  row.first = k > half_ ? k - half_ : 0;
  row.last = last_row(k) ? end_ - 1 : k + half_;
  row.low.fill(HUGE_VAL);
  row.high.fill(-HUGE_VAL);
}

void IntervalExtremes::fold(Open& row, const SampleColumns& b, std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (!row.any) row.t_first = b.t[from];
  row.t_last = b.t[to - 1];
  row.any = true;
  const double* const measured[kMeasuredSignals] = {b.vref, b.vo, b.il, b.i_load};
  int s = 0;
  for (const double* v : measured) {
    widen(row.low[s], row.high[s], from, to, [v](std::size_t i) { return v[i]; });
    ++s;
  }
  for (const std::size_t slot : kOutputSignals) {
    const double* out = b.out + slot;
    widen(row.low[s], row.high[s], from, to, [out](std::size_t i) { return out[i * QUORVANE_PU_OUTPUTS]; });
    ++s;
  }
}

IntervalExtremes::Row IntervalExtremes::finished(const Open& row) {
  Row out{};
  out[0] = row.t_first;
  out[1] = row.t_last;
  for (int s = 0; s < kExtremeSignals; ++s) {
    const bool none = !(row.low[s] <= row.high[s]);  // every value NaN
    out[2 + 2 * s] = none ? NAN : row.low[s];
    out[3 + 2 * s] = none ? NAN : row.high[s];
  }
  return out;
}

}  // namespace quorvane::simulation
