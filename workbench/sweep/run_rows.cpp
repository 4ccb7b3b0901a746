/*
 * Turns one run of a sweep into a row of typed cells, and such a row into text and back.
 * make_columns fixes the column order once, and the row builders, the ranking and the decoder all
 * work from that one list. Finished, failed, lost and interrupted runs start from keyed_row, which
 * leaves NULL whatever the builder does not fill. The status text written here is what
 * StatusCounts tallies and what the store's resume goes by.
 */
#include "run_rows.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "build_info.h"
#include "number_format.h"
#include "sweep_options.h"

namespace quorvane::workbench {
namespace {

std::string column_name(std::string option) {
  std::replace(option.begin(), option.end(), '-', '_');
  return option;
}

// The order is part of the stored format: keyed_row writes positions 0 to 2 directly, the store
// makes the first column its primary key, and it accepts an older table when its columns are a
// leading part of these. A new column therefore goes at the end.
std::vector<sweep::Column> make_columns() {
  using sweep::ColumnType;
  std::vector<sweep::Column> c = {
      {"run", ColumnType::integer}, {"grid_point", ColumnType::integer}, {"sample", ColumnType::integer}};
  for (const std::string& name : run_option_names()) {
    const bool text = run_option_info(name).kind == sweep::OptionKind::text;
    c.push_back({column_name(name), text ? ColumnType::text : ColumnType::real});
  }
  for (const char* name : {"status", "reasons", "warnings", "error"}) c.push_back({name, ColumnType::text});
  c.push_back({"settled", ColumnType::integer});
  for (const MetricColumn& m : metric_columns()) c.push_back({m.name, ColumnType::real});
  c.push_back({"run_time_s", ColumnType::real});
  c.push_back({"tool_version", ColumnType::text});
  c.push_back({"source_revision", ColumnType::text});
  // Last, as a store of an earlier version gains it: {path: SHA-256} of the files the run read.
  c.push_back({"input_files", ColumnType::text});
  return c;
}

// Text that does not parse as a number is kept as text, even where the column is REAL, so the row
// still shows what was given. An empty value becomes NULL.
sweep::Cell option_cell(const std::string& name, const std::string& text) {
  if (text.empty()) return {};
  if (run_option_info(name).kind == sweep::OptionKind::text) return text;
  double value = 0.0;
  if (!trace::parse_double(text, value)) return text;
  return value;
}

sweep::Cell optional_cell(const std::optional<double>& value) { return value ? sweep::Cell(*value) : sweep::Cell(); }

// The row with its key and its options filled, the rest NULL.
sweep::Row keyed_row(std::int64_t index, std::int64_t samples) {
  sweep::Row row(sweep_columns().size());
  row[0] = index;
  // With 3 samples per grid point, run 7 is grid point 2, sample 1. The sample count must not be
  // zero.
  row[1] = index / samples;
  row[2] = index % samples;
  row[column_at("tool_version")] = std::string(QUORVANE_TOOL_VERSION);
  row[column_at("source_revision")] = std::string(QUORVANE_SOURCE_REVISION);
  return row;
}

}  // namespace

const std::vector<sweep::Column>& sweep_columns() {
  // Built on the first call and unchanged after, so the positions that other functions keep in
  // static variables stay right.
  static const std::vector<sweep::Column> columns = make_columns();
  return columns;
}

std::size_t column_at(const std::string& name) {
  const auto& c = sweep_columns();
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].name == name) return i;
  }
  throw std::out_of_range("no column " + name + " in the sweep store");
}

const std::vector<MetricColumn>& metric_columns() { return simulation::metric_table(); }

std::optional<double> distance_from_aim(const MetricColumn& metric, const sweep::Row& row) {
  const auto* value = std::get_if<double>(&row[column_at(metric.name)]);
  if (value == nullptr || !std::isfinite(*value)) {
    // A run that ran and never settled has no settling time: the worst of all.
    static const std::size_t settled = column_at("settled");
    // A NULL flag, as in the row of a run that ended in an error, does not count as unsettled;
    // such a run gets no rank.
    const auto* flag = std::get_if<std::int64_t>(&row[settled]);
    if (metric.aim == Aim::settled && flag != nullptr && *flag == 0) return INFINITY;
    return std::nullopt;
  }
  const double v = *value;
  switch (metric.aim) {
    case Aim::zero:
    case Aim::settled:
      return std::fabs(v);
    case Aim::reference: {
      static const std::size_t reference = column_at("vref_peak");
      // A value of 1.25 with vref_peak at 1.0 lies 0.25 away; without a numeric reference there is
      // nothing to rank by.
      const auto* aim = std::get_if<double>(&row[reference]);
      if (aim == nullptr) return std::nullopt;
      return std::fabs(v - *aim);
    }
    case Aim::one:
      return std::fabs(1.0 - v);
    case Aim::first_class:
      // Zero ranks as the worst here, while other values count as they are: 3 is worse than 2, and
      // 0 is worse than both.
      return v == 0.0 ? INFINITY : v;
  }
  return std::nullopt;
}

sweep::Row run_row(const sweep::RunPoint& point, const std::vector<std::string>& option_values,
                   const RunOutcome* outcome, const std::string& error, double run_time) {
  // Any nonzero sample count would do here, as the point's own grid point and sample replace both
  // results below.
  sweep::Row row = keyed_row(point.index, 1);
  row[1] = point.grid_point;
  row[2] = point.sample;
  const auto& names = run_option_names();
  // Values are matched to option names by position; options past the end of a shorter list stay
  // NULL.
  for (std::size_t i = 0; i < names.size() && i < option_values.size(); ++i) {
    row[column_at(column_name(names[i]))] = option_cell(names[i], option_values[i]);
  }
  row[column_at("run_time_s")] = run_time;
  if (outcome == nullptr) {
    row[column_at("status")] = std::string("error");
    row[column_at("error")] = error;
    return row;
  }
  const auto& m = outcome->metrics;
  const auto& v = outcome->verdict;
  // An inconclusive run is no pass: the sweep counts it among the failures, its reasons the undecided checks.
  row[column_at("status")] = std::string(v.passed && !v.inconclusive ? "pass" : "fail");
  std::vector<std::string> reasons = v.reasons;
  reasons.insert(reasons.end(), v.undecided.begin(), v.undecided.end());
  // With no reasons this stores "[]", not NULL, which sets a checked run apart from one that ended
  // in an error.
  row[column_at("reasons")] = nlohmann::json(reasons).dump();
  row[column_at("warnings")] = nlohmann::json(v.warnings).dump();
  row[column_at("settled")] = static_cast<std::int64_t>(v.settled ? 1 : 0);
  for (const MetricColumn& metric : metric_columns()) row[column_at(metric.name)] = optional_cell(metric.value(m, v));
  return row;
}

// The status "error" counts as done in the store, so a resume does not run this index again,
// unlike one from interrupted_run_row.
sweep::Row lost_run_row(std::int64_t index, std::int64_t samples, const std::string& error) {
  sweep::Row row = keyed_row(index, samples);
  row[column_at("status")] = std::string("error");
  row[column_at("error")] = error;
  return row;
}

sweep::Row interrupted_run_row(std::int64_t index, std::int64_t samples, const std::string& how) {
  sweep::Row row = keyed_row(index, samples);
  row[column_at("status")] = std::string("interrupted");
  row[column_at("error")] = how + " before the run ended; a rerun of the sweep runs it again";
  return row;
}

void StatusCounts::add(const sweep::Row& row) {
  static const std::size_t status = column_at("status");
  // std::get throws on a NULL status, so a row needs its status before it is counted.
  const std::string& s = std::get<std::string>(row[status]);
  pass += s == "pass";
  fail += s == "fail";
  error += s == "error";
  interrupted += s == "interrupted";
}

// A leading letter gives the cell's type: the integer 3 becomes "i3", the text "3" becomes "t3",
// NULL is "n". JSON escapes line breaks inside texts, so the result stays on one line.
std::string encode_row(const sweep::Row& row) {
  nlohmann::json cells = nlohmann::json::array();
  for (const sweep::Cell& cell : row) {
    if (const auto* n = std::get_if<std::int64_t>(&cell)) {
      cells.push_back("i" + std::to_string(*n));
    } else if (const auto* d = std::get_if<double>(&cell)) {
      cells.push_back("d" + trace::format_double(*d));
    } else if (const auto* t = std::get_if<std::string>(&cell)) {
      cells.push_back("t" + *t);
    } else {
      cells.push_back("n");
    }
  }
  return cells.dump();
}

sweep::Row decode_row(const std::string& line) {
  const nlohmann::json cells = nlohmann::json::parse(line);
  // Cells are matched to columns by position, so a row with another cell count is refused.
  if (!cells.is_array() || cells.size() != sweep_columns().size()) throw std::runtime_error("a malformed run result");
  sweep::Row row;
  for (const auto& cell : cells) {
    const std::string text = cell.get<std::string>();
    const std::string body = text.substr(1);
    switch (text.empty() ? 'n' : text[0]) {
      case 'i':
        row.emplace_back(static_cast<std::int64_t>(std::stoll(body)));
        break;
      case 'd': {
        double value = 0.0;
        if (!trace::parse_double(body, value)) throw std::runtime_error("a malformed number in a run result");
        // SQLite keeps no NaN: a missing figure is NULL.
        row.emplace_back(std::isnan(value) ? sweep::Cell() : sweep::Cell(value));
        break;
      }
      case 't':
        row.emplace_back(body);
        break;
      default:
        row.emplace_back();
    }
  }
  return row;
}

}  // namespace quorvane::workbench
