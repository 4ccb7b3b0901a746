// The figures a run reports per metric, in one table: each row's name (the
// sweep store's column), its unit and label, where metrics.json holds it, how
// the sweep's summary ranks it, and the accessor that reads it from a run.
// The store's columns, their order and the summary all come from this table.
#pragma once

#include <optional>
#include <vector>

#include "run_metrics.h"
#include "run_verdict.h"

namespace quorvane::simulation {

// What a metric aims at: its worst value is the one furthest from it.
enum class MetricAim {
  zero,        // the largest magnitude is the worst (THD, errors, phase, peaks, ripple, currents)
  reference,   // the run's reference amplitude (--vref-peak)
  one,         // 1: the lowest power factor is the worst
  settled,     // the longest settling time; a run that never settled is worse than any
  first_class  // the load step class: 1 is the best, 0 (no class holds) the worst
};

// A metric's value for a run; none where the run has no such figure (NULL in the store).
using MetricAccessor = std::optional<double> (*)(const RunMetrics& metrics, const Verdict& verdict);

struct MetricRow {
  const char* name;       // the store's column ("thd50_pct")
  const char* unit;       // "V", "%", "" for a ratio
  const char* label;      // for tables and plots
  const char* json_path;  // JSON pointer into metrics.json; nullptr for a figure derived from several
  bool ranked;            // its worst runs are named in the sweep's summary
  MetricAim aim;
  MetricAccessor value;
};

// In the store's column order.
const std::vector<MetricRow>& metric_table();

}  // namespace quorvane::simulation
