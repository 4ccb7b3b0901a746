#include "waveform_rows.h"

#include <algorithm>
#include <cmath>

#include "base64_arrays.h"

namespace quorvane::report {
namespace {

// The first full-rate row: the last rows step by dt, those before by decimation steps.
std::size_t full_rate_start(const std::vector<double>& t, double dt) {
  if (t.size() < 2 || !(dt > 0)) return 0;
  std::size_t i = t.size() - 1;
  while (i > 0 && t[i] - t[i - 1] < 1.5 * dt) --i;
  return i;
}

// Rows [0, end) as `pairs` min/max pairs: each pair's two rows at its range's first and last time.
std::vector<std::vector<double>> min_max_pairs(const std::vector<std::vector<double>>& columns, std::size_t end,
                                               std::size_t pairs) {
  std::vector<std::vector<double>> out(columns.size());
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::size_t from = end * p / pairs, to = std::max(from + 1, end * (p + 1) / pairs);
    out[0].push_back(columns[0][from]);
    out[0].push_back(columns[0][to - 1]);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      double low = HUGE_VAL, high = -HUGE_VAL;
      bool finite = false;
      for (std::size_t r = from; r < to; ++r) {
        const double v = columns[c][r];
        if (std::isnan(v)) continue;
        finite = true;
        low = std::min(low, v);
        high = std::max(high, v);
      }
      out[c].push_back(finite ? low : NAN);
      out[c].push_back(finite ? high : NAN);
    }
  }
  return out;
}

// The first `count` rows replaced by the extremes' pairs: the least value at the interval's first step, the
// largest at its last (one row where the interval is a single step); a column the extremes lack keeps its value.
void put_extremes(WaveformRows& rows, const Table& extremes, const std::string& rows_file) {
  const std::size_t count = extremes.rows();
  const std::vector<double>& first = extremes.column("t_first");
  const std::vector<double>& last = extremes.column("t_last");
  const std::vector<double>& t = rows.columns[0];
  const std::string mismatch = extremes.file + " does not match the rows of " + rows_file;
  if (count > t.size()) throw FolderFileError(mismatch + ": it has more rows");
  for (std::size_t r = 0; r < count; ++r) {
    const bool next_after = r + 1 < t.size() ? t[r + 1] > last[r] : true;
    if (!(first[r] <= t[r] && t[r] <= last[r] && next_after)) {
      throw FolderFileError(mismatch + ": its row " + std::to_string(r + 1) +
                            " does not cover the row at t = " + std::to_string(t[r]) + " s alone");
    }
  }
  std::vector<std::vector<double>> out(rows.columns.size());
  for (std::vector<double>& column : out) column.reserve(2 * count + (t.size() - count));
  for (std::size_t r = 0; r < count; ++r) {
    out[0].push_back(first[r]);
    if (last[r] > first[r]) out[0].push_back(last[r]);
  }
  for (std::size_t c = 1; c < rows.columns.size(); ++c) {
    const std::string& name = rows.names[c];
    const bool has = extremes.has(name + "_min") && extremes.has(name + "_max");
    const std::vector<double>& low = has ? extremes.column(name + "_min") : rows.columns[c];
    const std::vector<double>& high = has ? extremes.column(name + "_max") : rows.columns[c];
    for (std::size_t r = 0; r < count; ++r) {
      out[c].push_back(low[r]);
      if (last[r] > first[r]) out[c].push_back(high[r]);
    }
  }
  const std::size_t pairs_end = out[0].size();
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    out[c].insert(out[c].end(), rows.columns[c].begin() + static_cast<std::ptrdiff_t>(count), rows.columns[c].end());
  }
  rows.columns = std::move(out);
  rows.full_rate_from = pairs_end + (rows.full_rate_from > count ? rows.full_rate_from - count : 0);
  rows.extremes_before = count > 0;
}

WaveformRows drawn_rows(const Table& table, const Table* extremes, const std::vector<std::string>& wanted, double dt,
                        std::size_t max_rows) {
  WaveformRows rows;
  for (const std::string& name : wanted) {
    if (!table.has(name)) continue;
    rows.names.push_back(name);
    rows.columns.push_back(table.column(name));
  }
  if (rows.names.empty() || rows.names.front() != "t") throw FolderFileError(table.file + " has no column t");
  rows.rows_in_folder = table.rows();
  rows.full_rate_from = full_rate_start(rows.columns[0], dt);
  if (extremes != nullptr) put_extremes(rows, *extremes, table.file);
  const std::size_t held = rows.columns[0].size();
  if (held <= max_rows) return rows;
  // Too many: the last half of the budget at full rate, everything before as min/max pairs.
  const std::size_t kept = max_rows / 2;
  const std::size_t cut = held - kept;
  rows.pairs_before = max_rows / 4;
  std::vector<std::vector<double>> reduced = min_max_pairs(rows.columns, cut, rows.pairs_before);
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    reduced[c].insert(reduced[c].end(), rows.columns[c].begin() + static_cast<std::ptrdiff_t>(cut),
                      rows.columns[c].end());
  }
  rows.columns = std::move(reduced);
  rows.full_rate_from = 2 * rows.pairs_before + (rows.full_rate_from > cut ? rows.full_rate_from - cut : 0);
  return rows;
}

}  // namespace

WaveformRows page_rows(const Table& table, const std::vector<std::string>& wanted, double dt, std::size_t max_rows) {
  return drawn_rows(table, nullptr, wanted, dt, max_rows);
}

WaveformRows page_rows(const Table& table, const Table& extremes, const std::vector<std::string>& wanted, double dt,
                       std::size_t max_rows) {
  return drawn_rows(table, &extremes, wanted, dt, max_rows);
}

nlohmann::json rows_json(const WaveformRows& rows, const nlohmann::json& columns_meaning) {
  nlohmann::json out = {{"names", rows.names},
                        {"full_rate_from", rows.full_rate_from},
                        {"rows_in_folder", rows.rows_in_folder},
                        {"pairs_before", rows.pairs_before},
                        {"decimated_as", rows.extremes_before ? "extremes" : "means"}};
  nlohmann::json units = nlohmann::json::object();
  if (columns_meaning.contains("columns") && columns_meaning["columns"].is_array()) {
    for (const auto& column : columns_meaning["columns"]) {
      if (!column.is_object() || !column.contains("name") || !column["name"].is_string()) continue;
      const nlohmann::json& unit = column.contains("unit") ? column["unit"] : nlohmann::json();
      units[column["name"].get<std::string>()] = unit.is_string() ? unit.get<std::string>() : std::string();
    }
  }
  out["units"] = units;
  nlohmann::json arrays = nlohmann::json::object();
  for (std::size_t c = 0; c < rows.names.size(); ++c) {
    arrays[rows.names[c]] = c == 0 ? float64_array(rows.columns[c]) : float32_array(rows.columns[c]);
  }
  out["arrays"] = arrays;
  return out;
}

}  // namespace quorvane::report
