// The parts of a page in plain HTML, readable without scripts: the verdict
// with its reasons and warnings, a table of metrics with units, and a table
// of parameters. Every text is escaped here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvane::report {

struct Verdict {
  std::string result;  // "pass", "fail", "inconclusive", "stable", "UNSTABLE", ...
  bool good = false;   // drawn as a pass
  std::string detail;  // one line below the result ("not settled", a headline)
  std::vector<std::string> reasons, warnings, undecided;
};

struct MetricRow {
  std::string key;    // a stable name for the row (data-metric), the path in the folder's JSON
  std::string label;  // what a reader sees
  double value = 0;   // NaN: not measured
  std::string unit;
};

std::string verdict_section(const Verdict& verdict);
std::string metrics_section(const std::string& heading, const std::vector<MetricRow>& rows);
// Every leaf of `object` as one row (nested keys joined by "."), in a collapsible section.
std::string parameters_section(const std::string& heading, const nlohmann::json& object, bool open = false);
// A paragraph of plain text.
std::string note(const std::string& text);

// The strings of a JSON array (others skipped), or none.
std::vector<std::string> strings_of(const nlohmann::json& array);
// The number at `pointer` (e.g. "/thd_percent/up_to_40"), NaN when absent or not a number.
double number_at(const nlohmann::json& document, const std::string& pointer);

}  // namespace quorvane::report
