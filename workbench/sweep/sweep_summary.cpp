#include "sweep_summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "number_format.h"
#include "summary_statistics.h"
#include "sweep_folder.h"
#include "run_rows.h"

namespace quorvane::workbench {
namespace {

constexpr std::size_t kWorstShown = 3;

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

// A metric's worst runs so far, and the sums of its finite values.
struct MetricTally {
  struct Candidate {
    double distance = 0.0;  // from the metric's aim
    sweep::Cell value;      // NULL: never settled
    std::int64_t run = 0;
    std::string parameters;
  };
  std::vector<Candidate> worst;  // worst first, at most kWorstShown
  std::size_t count = 0;
  double sum = 0.0, square_sum = 0.0;

  void offer(double distance, const sweep::Cell& value, const sweep::Row& row, const std::vector<std::string>& varied) {
    // Rows come by index: an equal distance keeps the earlier run.
    auto at = std::find_if(worst.begin(), worst.end(), [&](const Candidate& c) { return distance > c.distance; });
    if (at == worst.end() && worst.size() >= kWorstShown) return;
    worst.insert(at, {distance, value, std::get<std::int64_t>(row[0]), described(row, varied)});
    if (worst.size() > kWorstShown) worst.pop_back();
  }
};

std::string value_text(const sweep::Cell& value) {
  if (const auto* d = std::get_if<double>(&value)) return trace::format_double_decimal(*d);
  return "never";
}

std::string table_value(const sweep::Cell& value) {
  char text[32];
  if (const auto* d = std::get_if<double>(&value)) {
    std::snprintf(text, sizeof text, "%12.6g", *d);
  } else {
    std::snprintf(text, sizeof text, "%12s", "never");
  }
  return text;
}

// The mean, σ and quantiles of a metric's finite values, from its sums and, for the quantiles, the store in order.
sweep::Statistics statistics_of(const MetricTally& tally, const sweep::Store& store, const char* column) {
  sweep::Statistics st;
  st.count = tally.count;
  if (tally.count == 0) return st;
  st.mean = tally.sum / static_cast<double>(tally.count);
  st.sigma = tally.count > 1 ? std::sqrt(tally.square_sum / static_cast<double>(tally.count - 1)) : 0.0;
  const auto quantile = [&](double p) {
    const sweep::QuantilePosition q = sweep::quantile_position(tally.count, p);
    const auto span = static_cast<std::int64_t>(q.above - q.below + 1);
    // From the nearer end: the fewer values SQLite keeps while it orders them.
    const bool from_top = p > 0.5;
    const auto offset = static_cast<std::int64_t>(from_top ? tally.count - 1 - q.above : q.below);
    std::vector<double> pair = store.ordered_values(column, offset, span, from_top);
    if (from_top) std::reverse(pair.begin(), pair.end());
    return pair.empty() ? NAN : q.between(pair.front(), pair.back());
  };
  st.q01 = quantile(0.01);
  st.q99 = quantile(0.99);
  return st;
}

// What one or two passes over the store gather: the counts, and each metric's tally.
struct StoreTally {
  std::vector<std::string> varied;  // the columns the plan varies
  bool monte_carlo = false;
  StatusCounts counts;
  std::int64_t rows = 0;
  std::vector<MetricTally> tallies;  // by metric_columns()
};

// One pass over the store for the counts, the worst runs and the sums; one more for σ.
StoreTally tally_store(const sweep::Store& store) {
  StoreTally t;
  for (const auto& axis : nlohmann::json::parse(store.fact("axes"))) t.varied.push_back(axis["column"]);
  for (const auto& column : nlohmann::json::parse(store.fact("varied"))) t.varied.push_back(column);
  t.monte_carlo = std::stoll(store.fact("samples")) > 1 || !nlohmann::json::parse(store.fact("varied")).empty();
  const std::vector<MetricColumn>& metrics = metric_columns();
  t.tallies.resize(metrics.size());
  std::vector<std::size_t> at(metrics.size());
  for (std::size_t m = 0; m < metrics.size(); ++m) at[m] = column_at(metrics[m].name);
  store.for_each_row([&](const sweep::Row& row) {
    ++t.rows;
    t.counts.add(row);
    for (std::size_t m = 0; m < metrics.size(); ++m) {
      const auto v = number_at(row, at[m]);
      if (v && std::isfinite(*v)) {
        ++t.tallies[m].count;
        t.tallies[m].sum += *v;
      }
      if (const auto distance = distance_from_aim(metrics[m], row))
        t.tallies[m].offer(*distance, row[at[m]], row, t.varied);
    }
  });
  if (t.monte_carlo) {
    std::vector<double> means(metrics.size());
    for (std::size_t m = 0; m < metrics.size(); ++m) {
      means[m] = t.tallies[m].count > 0 ? t.tallies[m].sum / static_cast<double>(t.tallies[m].count) : 0.0;
    }
    store.for_each_row([&](const sweep::Row& row) {
      for (std::size_t m = 0; m < metrics.size(); ++m) {
        if (const auto v = number_at(row, at[m]); v && std::isfinite(*v)) {
          t.tallies[m].square_sum += (*v - means[m]) * (*v - means[m]);
        }
      }
    });
  }
  return t;
}

// The first line of the table and the counts of summary.csv.
void add_counts(const StoreTally& t, const std::string& runs, std::string& table, std::string& csv_text) {
  const auto [pass, fail, error, interrupted] = t.counts;
  char line[512];
  std::snprintf(line, sizeof line, "sweep: %lld of %s runs: %lld pass, %lld fail, %lld error\n",
                static_cast<long long>(t.rows), runs.c_str(), static_cast<long long>(pass),
                static_cast<long long>(fail), static_cast<long long>(error));
  table += line;
  for (const auto& [name, count] : {std::pair{"pass", pass}, std::pair{"fail", fail}, std::pair{"error", error}}) {
    csv_text += std::string("count,") + name + "," + std::to_string(count) + ",,\n";
  }
  if (interrupted > 0) {
    // Stored, but not done: a rerun of the sweep runs them again.
    table.insert(table.size() - 1, ", " + std::to_string(interrupted) + " interrupted (a rerun retries them)");
    csv_text += "count,interrupted," + std::to_string(interrupted) + ",,\n";
  }
}

// The table's rows of the metrics, their worst runs and (Monte Carlo) statistics, and theirs in summary.csv.
void add_metrics(const StoreTally& t, const sweep::Store& store, std::string& table, std::string& csv_text) {
  const std::vector<MetricColumn>& metrics = metric_columns();
  char line[512];
  std::snprintf(line, sizeof line, "\n%-26s %12s %8s", "metric", "worst", "run");
  table += line;
  if (t.monte_carlo) {
    std::snprintf(line, sizeof line, " %12s %12s %12s %12s", "mean", "sigma", "1 %", "99 %");
    table += line;
  }
  table += "\n";
  std::vector<std::pair<std::string, std::string>> worst_lines;
  for (std::size_t m = 0; m < metrics.size(); ++m) {
    const MetricColumn& metric = metrics[m];
    const MetricTally& tally = t.tallies[m];
    if (tally.worst.empty()) continue;
    for (std::size_t k = 0; metric.ranked && k < tally.worst.size(); ++k) {
      const MetricTally::Candidate& c = tally.worst[k];
      csv_text += "worst," + std::string(metric.name) + "," + value_text(c.value) + "," + std::to_string(c.run) + "," +
                  csv(c.parameters) + "\n";
    }
    const MetricTally::Candidate& worst = tally.worst.front();
    std::snprintf(line, sizeof line, "%-26s %s %8s", metric.label, table_value(worst.value).c_str(),
                  metric.ranked ? std::to_string(worst.run).c_str() : "");
    table += line;
    if (t.monte_carlo && tally.count == 0) {
      std::snprintf(line, sizeof line, " %12s %12s %12s %12s", "-", "-", "-", "-");  // no finite value
      table += line;
    } else if (t.monte_carlo) {
      const sweep::Statistics st = statistics_of(tally, store, metric.name);
      std::snprintf(line, sizeof line, " %12.6g %12.6g %12.6g %12.6g", st.mean, st.sigma, st.q01, st.q99);
      table += line;
      for (const auto& [item, value] : {std::pair{"mean", st.mean}, std::pair{"sigma", st.sigma},
                                        std::pair{"q01", st.q01}, std::pair{"q99", st.q99}}) {
        csv_text += std::string(item) + "," + metric.name + "," + trace::format_double_decimal(value) + ",,\n";
      }
    }
    table += "\n";
    if (!t.varied.empty() && metric.ranked)
      worst_lines.emplace_back(metric.label, std::to_string(worst.run) + ": " + worst.parameters);
  }
  if (!worst_lines.empty()) {
    table += "\nworst runs:\n";
    for (const auto& [label, text] : worst_lines) table += "  " + label + ": run " + text + "\n";
  }
}

}  // namespace

std::string summarize(const sweep::Store& store, const std::filesystem::path& folder) {
  const StoreTally tally = tally_store(store);
  std::string csv_text = "item,metric,value,run,parameters\n";
  std::string table;
  add_counts(tally, store.fact("runs"), table, csv_text);
  add_metrics(tally, store, table, csv_text);
  write_whole_file(folder / "summary.csv", csv_text);
  return table;
}

}  // namespace quorvane::workbench
