// A sweep run as one row of the store: its index, every run option's value,
// its status, verdict and reasons, its metrics, its run time and the tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "metric_table.h"
#include "case_run.h"
#include "sampling.h"
#include "store.h"

namespace quorvane::workbench {

// The columns of the table `runs`. Option names with "-" become "_" ("vref_peak").
const std::vector<sweep::Column>& sweep_columns();
// Position of a column by name; throws std::out_of_range when there is none.
std::size_t column_at(const std::string& name);

// The metrics reported per run, in column order (metric_table.h).
using Aim = simulation::MetricAim;
using MetricColumn = simulation::MetricRow;
const std::vector<MetricColumn>& metric_columns();

// How far the run's value of `metric` lies from its aim (larger is worse, +inf
// for a run that never settled); none when the run has no value to rank.
std::optional<double> distance_from_aim(const MetricColumn& metric, const sweep::Row& row);

// A finished run; `error` set (and no outcome) when it could not be done.
sweep::Row run_row(const sweep::RunPoint& point, const std::vector<std::string>& option_values,
                   const RunOutcome* outcome, const std::string& error, double run_time);

// A run whose worker ended without handing in a result (a crash inside the library, ...).
sweep::Row lost_run_row(std::int64_t index, std::int64_t samples, const std::string& error);

// A run whose worker was ended from outside (SIGKILL, SIGTERM, ...): stored as
// "interrupted", not done, so that a rerun of the sweep retries it.
sweep::Row interrupted_run_row(std::int64_t index, std::int64_t samples, const std::string& how);

// How many rows are "pass", "fail", "error" and "interrupted".
struct StatusCounts {
  std::int64_t pass = 0, fail = 0, error = 0, interrupted = 0;
  void add(const sweep::Row& row);  // counts its status
};

// The row as one line of text and back, exactly (doubles as hexadecimal floating point).
std::string encode_row(const sweep::Row& row);
sweep::Row decode_row(const std::string& line);

}  // namespace quorvane::workbench
