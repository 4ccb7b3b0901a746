// The host's source signals at grid point k: the voltage reference and the DC
// link, both functions of t = k dt (never of a running sum).
#pragma once

#include <cstdint>
#include <vector>

namespace quorvane::simulation {

// amplitude sin(2 pi f k dt) + offset. When a period spans a whole number of
// steps the values of one period are tabulated once (a sine per call would
// cost more than the controller step); otherwise each is computed.
class GridSine {
 public:
  static constexpr std::int64_t kMaxTabulatedSteps = 4'000'000;
  GridSine(double amplitude, double frequency, double offset, double dt);
  // Cheapest for k = 0, 1, 2, ... in turn: then no remainder is taken.
  double at(std::int64_t k) {
    if (table_.size() == 1) return table_[0];  // a constant: the DC link without ripple
    if (table_.empty()) return compute(k);
    if (k != next_k_) next_index_ = static_cast<std::size_t>(k % static_cast<std::int64_t>(table_.size()));
    const double value = table_[next_index_];
    next_k_ = k + 1;
    if (++next_index_ == table_.size()) next_index_ = 0;
    return value;
  }

 private:
  struct TableKey {
    double values[4];  // amplitude, frequency, offset, dt: the table's bits follow from these alone
  };
  // A table this thread made for the same key, copied into `table`; false if none is kept.
  static bool kept_table(const TableKey& key, std::size_t size, std::vector<double>& table);
  static void keep_table(const TableKey& key, const std::vector<double>& table);
  double compute(std::int64_t k) const;
  double amplitude_, frequency_, offset_, dt_;
  std::vector<double> table_;
  std::int64_t next_k_ = 0;     // the grid point after the last one asked for
  std::size_t next_index_ = 0;  // its place in the table
};

}  // namespace quorvane::simulation
