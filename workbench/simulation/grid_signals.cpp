/*
 * Evaluates a sine with an offset at grid points, from a table of one period where the period fits
 * the grid. The constructor picks the form, and the table's size tells at() which it is: one entry
 * for a constant, none for direct computation. Finished tables are kept per thread, so a later
 * GridSine with the same parameters copies one instead of computing it.
 */
#include "grid_signals.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "angles.h"

namespace quorvane::simulation {

GridSine::GridSine(double amplitude, double frequency, double offset, double dt)
    : amplitude_(amplitude), frequency_(frequency), offset_(offset), dt_(dt) {
  // Handled first, as a zero frequency would divide by zero below.
  if (amplitude == 0.0 || frequency == 0.0) {
    table_.assign(1, offset);
    return;
  }
  const double steps_per_period = 1.0 / (frequency * dt);
  const double whole = std::round(steps_per_period);
  // At 50 Hz and dt = 1 us a period is 20000 steps and is tabulated. At 60 Hz it is 16666.67
  // steps, so the table stays empty and at() computes each value.
  if (whole >= 1.0 && whole <= static_cast<double>(kMaxTabulatedSteps) &&
      std::fabs(steps_per_period - whole) <= 1e-9 * whole) {
    const auto size = static_cast<std::size_t>(whole);
    const TableKey key{amplitude, frequency, offset, dt};
    if (!kept_table(key, size, table_)) {
      table_.resize(size);
      for (std::size_t k = 0; k < table_.size(); ++k) table_[k] = compute(static_cast<std::int64_t>(k));
      keep_table(key, table_);
    }
  }
}

namespace {

// The thread's last tables: a sweep's runs share their reference and DC link,
// and a copy of a period's table costs a small part of its sines.
constexpr std::size_t kKeptTables = 2;
constexpr std::size_t kMaxKeptSteps = std::size_t{1} << 20;  // 8 MB a table

struct KeptTable {
  std::uint64_t bits[4] = {};  // amplitude, frequency, offset, dt
  std::vector<double> values;
};

struct KeptTables {
  KeptTable tables[kKeptTables];
  std::size_t next = 0;  // the one to replace
};

KeptTables& kept_tables() {
  // One set per thread, so no lock is needed.
  thread_local KeptTables kept;
  return kept;
}

void bits_of(const double (&values)[4], std::uint64_t (&bits)[4]) {
  for (int i = 0; i < 4; ++i) std::memcpy(&bits[i], &values[i], sizeof(double));
}

}  // namespace

bool GridSine::kept_table(const TableKey& key, std::size_t size, std::vector<double>& table) {
  std::uint64_t bits[4];
  bits_of(key.values, bits);
  for (const KeptTable& kept : kept_tables().tables) {
    // An unused slot holds no values and cannot match, since size is at least 1. Comparing bits
    // takes 0.0 and -0.0 as different, which costs only a recomputation.
    if (kept.values.size() == size && std::memcmp(kept.bits, bits, sizeof bits) == 0) {
      table = kept.values;
      return true;
    }
  }
  return false;
}

void GridSine::keep_table(const TableKey& key, const std::vector<double>& table) {
  if (table.size() > kMaxKeptSteps) return;
  KeptTables& kept = kept_tables();
  KeptTable& slot = kept.tables[kept.next];
  // Slots are filled in turn, so the table stored longest ago is replaced, even if it was just
  // reused.
  kept.next = (kept.next + 1) % kKeptTables;
  bits_of(key.values, slot.bits);
  slot.values = table;
}

double GridSine::compute(std::int64_t k) const {
  const double t = static_cast<double>(k) * dt_;  // [s]
  return amplitude_ * std::sin(kTwoPi * frequency_ * t) + offset_;
}

}  // namespace quorvane::simulation
