/*
 * Condenses a sweep's stored runs into a text table, which it returns, and a summary.csv, which it
 * writes to the sweep's folder. Both are built in one pass over the metric columns: gather the
 * finite values, rank them worst first, then add statistics if the plan is a Monte Carlo one. The
 * plan's facts, stored as text or JSON, decide which columns describe a run. The CSV keeps numbers
 * at full precision, while the table rounds them to six digits.
 */
#include "sweep_summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "number_format.h"
#include "summary_statistics.h"
#include "sweep_folder.h"
#include "sweep_record.h"

namespace quorvane::cli {
namespace {

constexpr std::size_t kWorstShown = 3;

// Only a cell holding a double counts; an empty cell or an integer gives no value.
std::optional<double> number_at(const sweep::Row& row, std::size_t column) {
  if (const auto* d = std::get_if<double>(&row[column])) return *d;
  return std::nullopt;
}

std::string cell_text(const sweep::Cell& cell) {
  if (const auto* n = std::get_if<std::int64_t>(&cell)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&cell)) return trace::format_double_decimal(*d);
  if (const auto* t = std::get_if<std::string>(&cell)) return *t;
  return "";
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string csv(const std::string& text) {
  // Quotes inside are doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// What a run is, by the options the plan varies ("L=0.001 C=2e-05").
std::string described(const sweep::Row& row, const std::vector<std::string>& varied) {
  std::string text;
  for (const std::string& column : varied) {
    text += (text.empty() ? "" : " ") + column + "=" + cell_text(row[column_at(column)]);
  }
  return text;
}

}  // namespace

std::string summarize(const sweep::Store& store, const std::filesystem::path& folder) {
  const std::vector<sweep::Row> rows = store.rows();
  std::vector<std::string> varied;
  // Grid axes come before the Monte Carlo columns, and that order is kept wherever a run is
  // described.
  for (const auto& axis : nlohmann::json::parse(store.fact("axes"))) varied.push_back(axis["column"]);
  for (const auto& column : nlohmann::json::parse(store.fact("varied"))) varied.push_back(column);
  // More than one sample or any varied column is enough to add the statistics.
  const bool monte_carlo =
      std::stoll(store.fact("samples")) > 1 || !nlohmann::json::parse(store.fact("varied")).empty();

  StatusCounts counts;
  for (const sweep::Row& row : rows) counts.add(row);
  const auto [pass, fail, error, interrupted] = counts;
  std::string csv_text = "item,metric,value,run,parameters\n";
  std::string table;
  char line[512];
  std::snprintf(line, sizeof line, "sweep: %zu of %s runs: %lld pass, %lld fail, %lld error\n", rows.size(),
                store.fact("runs").c_str(), static_cast<long long>(pass), static_cast<long long>(fail),
                static_cast<long long>(error));
  table += line;
  for (const auto& [name, count] : {std::pair{"pass", pass}, std::pair{"fail", fail}, std::pair{"error", error}}) {
    // The two commas at the end stand for the empty run and parameters fields, which keeps each
    // row at the header's five.
    csv_text += std::string("count,") + name + "," + std::to_string(count) + ",,\n";
  }
  // The first line of the table already ends in a newline, so the text is inserted just before
  // that character.
  if (interrupted > 0) {
    // Stored, but not done: a rerun of the sweep runs them again.
    table.insert(table.size() - 1, ", " + std::to_string(interrupted) + " interrupted (a rerun retries them)");
    csv_text += "count,interrupted," + std::to_string(interrupted) + ",,\n";
  }

  std::snprintf(line, sizeof line, "\n%-26s %12s %8s", "metric", "worst", "run");
  table += line;
  if (monte_carlo) {
    std::snprintf(line, sizeof line, " %12s %12s %12s %12s", "mean", "sigma", "1 %", "99 %");
    table += line;
  }
  table += "\n";
  std::vector<std::pair<std::string, std::string>> worst_lines;
  for (const MetricColumn& metric : metric_columns()) {
    const std::size_t at = column_at(metric.name);
    std::vector<std::pair<double, std::size_t>> ranked;
    std::vector<double> values;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Missing and non-finite values are left out. A NaN would also break the ordering that the
      // sort relies on.
      if (const auto v = number_at(rows[i], at); v && std::isfinite(*v)) {
        ranked.emplace_back(*v, i);
        values.push_back(*v);
      }
    }
    // A metric without a usable value gets no line in either output, and the code below may rely
    // on a first entry.
    if (ranked.empty()) continue;
    // Worst: the largest; the phase and the fundamental are worst furthest from their aim, so by magnitude.
    const bool by_magnitude = std::string(metric.name) == "phase_deg";
    // Sorts from worst to best, with ties going to the earlier row so that the order is
    // repeatable. For phases of -5 and 3, magnitude puts -5 first, where plain value would put 3
    // first.
    std::sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
      const double x = by_magnitude ? std::fabs(a.first) : a.first;
      const double y = by_magnitude ? std::fabs(b.first) : b.first;
      return x != y ? x > y : a.second < b.second;
    });
    // Ranked metrics list up to three runs in the CSV, fewer if fewer have values; the table shows
    // just the first.
    for (std::size_t k = 0; metric.ranked && k < ranked.size() && k < kWorstShown; ++k) {
      const sweep::Row& row = rows[ranked[k].second];
      csv_text += "worst," + std::string(metric.name) + "," + trace::format_double_decimal(ranked[k].first) + "," +
                  cell_text(row[0]) + "," + csv(described(row, varied)) + "\n";
    }
    const sweep::Row& worst = rows[ranked.front().second];
    // An unranked metric still shows its leading value, but with the run column blank.
    std::snprintf(line, sizeof line, "%-26s %12.6g %8s", metric.label, ranked.front().first,
                  metric.ranked ? cell_text(worst[0]).c_str() : "");
    table += line;
    if (monte_carlo) {
      const sweep::Statistics st = sweep::statistics(values);
      std::snprintf(line, sizeof line, " %12.6g %12.6g %12.6g %12.6g", st.mean, st.sigma, st.q01, st.q99);
      table += line;
      for (const auto& [item, value] : {std::pair{"mean", st.mean}, std::pair{"sigma", st.sigma},
                                        std::pair{"q01", st.q01}, std::pair{"q99", st.q99}}) {
        csv_text += std::string(item) + "," + metric.name + "," + trace::format_double_decimal(value) + ",,\n";
      }
    }
    table += "\n";
    // With nothing varied there is no description to give, so the list of worst runs is left out.
    if (!varied.empty() && metric.ranked)
      worst_lines.emplace_back(metric.label, cell_text(worst[0]) + ": " + described(worst, varied));
  }
  if (!worst_lines.empty()) {
    table += "\nworst runs:\n";
    for (const auto& [label, text] : worst_lines) table += "  " + label + ": run " + text + "\n";
  }
  // Written once, after all metrics have been added to the text.
  write_whole_file(folder / "summary.csv", csv_text);
  return table;
}

}  // namespace quorvane::cli
