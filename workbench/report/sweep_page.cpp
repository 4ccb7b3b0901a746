/*
 * Builds the page of a sweep folder from its SQLite store, its summary.csv and its kept run
 * folders. sweep_page first sorts the store's columns into inputs, texts and metrics; that order
 * fixes both the SELECT list and the way the row callback walks its cells. The verdict, summary
 * and note go into the page's body as HTML, the numbers into its data as JSON. When the store
 * holds more runs than the choice allows, the per-run arrays are cut, while the verdict and the
 * heat map are still queried over the whole table.
 */
#include "sweep_page.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base64_arrays.h"
#include "folder_json.h"
#include "folder_table.h"
#include "html_text.h"
#include "plain_sections.h"
#include "store_reader.h"

namespace quorvane::report {
namespace fs = std::filesystem;
namespace {

// Accepts plain names and objects with a "column" string, even mixed: ["a", {"column": "b"}] gives
// a, b. Parsing is told not to throw, so an absent fact or malformed text yields a value that is
// not an array, and hence an empty list.
std::vector<std::string> column_names_in(const std::string& fact_text) {
  std::vector<std::string> names;
  const nlohmann::json list = nlohmann::json::parse(fact_text, nullptr, false);
  if (!list.is_array()) return names;
  for (const auto& item : list) {
    if (item.is_string()) names.push_back(item.get<std::string>());
    if (item.is_object() && item.contains("column") && item["column"].is_string()) {
      names.push_back(item["column"].get<std::string>());
    }
  }
  return names;
}

// summary.csv as a table: its first line the heading, every cell escaped.
std::string summary_section(const fs::path& file) {
  if (!fs::exists(file)) return "";
  const std::string text = read_whole_file(file, std::uintmax_t{64} << 20);
  std::string rows;
  std::size_t start = 0, lines = 0;
  bool heading = true;
  while (start < text.size()) {
    // A last line without a newline still counts: end becomes text.size(), and start then moves
    // past it and ends the loop.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    ++lines;
    rows += "<tr>";
    std::size_t field = 0;
    while (true) {
      const std::size_t comma = line.find(',', field);
      const std::string cell = line.substr(field, comma == std::string::npos ? std::string::npos : comma - field);
      rows += (heading ? "<th>" : "<td>") + escape_html(cell) + (heading ? "</th>" : "</td>");
      if (comma == std::string::npos) break;
      field = comma + 1;
    }
    rows += "</tr>";
    heading = false;
  }
  // A long summary (a Monte Carlo's statistics of every metric) folded, so the charts stay near the top.
  constexpr std::size_t kOpenUpTo = 40;
  // lines includes the heading, so a heading with 39 rows is still shown open and one with 40 is
  // folded. The test for zero keeps the unsigned subtraction from wrapping when the file is empty.
  return "<section id=\"summary\"><details class=\"parameters\"" + std::string(lines <= kOpenUpTo ? " open" : "") +
         "><summary>Summary (summary.csv, " + std::to_string(lines > 0 ? lines - 1 : 0) +
         " rows)</summary><table class=\"summary\">" + rows + "</table></details></section>\n";
}

// A missing runs folder sets ec at once and gives an empty set. The set also makes the result
// ascending and merges names with the same number, such as run-7 and run-007.
std::set<std::int64_t> kept_runs_with_pages(const fs::path& runs) {
  std::set<std::int64_t> kept;
  std::error_code ec;
  for (fs::directory_iterator it(runs, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // At most 20 characters leaves at most 16 digits after the prefix, which fit an int64, so the
    // std::stoll below cannot go out of range.
    if (name.rfind("run-", 0) != 0 || name.size() > 20) continue;
    const std::string digits = name.substr(4);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    if (fs::is_regular_file(it->path() / "report.html", ec)) kept.insert(std::stoll(digits));
  }
  return kept;
}

}  // namespace

Page sweep_page(const fs::path& folder, const std::string& shown_name, const SweepPageChoice& choice) {
  const StoreReader store(folder / "sweep.sqlite");
  const std::vector<StoreColumn>& all = store.columns();
  const std::vector<std::string> axes = column_names_in(store.fact("axes"));
  const std::vector<std::string> varied = column_names_in(store.fact("varied"));

  // The metrics: the REAL columns after the run's status.
  std::vector<std::string> metrics;
  // This rests on the store's column order: numeric columns before status, such as the run number,
  // are not metrics.
  bool after_status = false;
  for (const StoreColumn& c : all) {
    if (c.name == "status") after_status = true;
    if (after_status && !c.text && c.name != "status") metrics.push_back(c.name);
  }
  std::vector<std::string> inputs;  // the axes and the Monte Carlo's varied columns, each once
  // These names come from the text of a fact, so has() checks them against the real columns before
  // they enter the SQL, as query() demands. A column that is both axis and varied keeps its place
  // among the axes.
  for (const std::string& name : axes) {
    if (store.has(name) && std::find(inputs.begin(), inputs.end(), name) == inputs.end()) inputs.push_back(name);
  }
  for (const std::string& name : varied) {
    if (store.has(name) && std::find(inputs.begin(), inputs.end(), name) == inputs.end()) inputs.push_back(name);
  }
  const std::vector<std::string> texts = {"status", "reasons", "error"};

  const std::int64_t total = store.count();
  const bool limited = total > choice.max_rows;
  std::string by = choice.rows_by;
  // The caller's choice is used just when it names a metric of this store; otherwise the first
  // metric decides, or the run number when there is none.
  if (std::find(metrics.begin(), metrics.end(), by) == metrics.end()) by = metrics.empty() ? "run" : metrics.front();

  std::string select = "SELECT \"run\"";
  for (const std::string& name : inputs) select += ", " + StoreReader::quoted(name);
  for (const std::string& name : texts) select += ", " + StoreReader::quoted(name);
  for (const std::string& name : metrics) select += ", " + StoreReader::quoted(name);
  std::string sql = select + " FROM runs";
  if (limited) {
    // The inner query picks the runs, the outer one puts them back in run order. With a limit of 2
    // and values 7, 3, 9 for runs 1 to 3, the inner gives 3, 1 and the outer 1, 3. Ties go to the
    // lower run, and SQLite sorts NULL last under DESC, so runs without the value are dropped
    // first.
    sql = "SELECT * FROM (" + select + " FROM runs ORDER BY " + StoreReader::quoted(by) + " DESC, \"run\" LIMIT " +
          std::to_string(choice.max_rows) + ") ORDER BY \"run\"";
  } else {
    sql += " ORDER BY \"run\"";
  }
  std::vector<double> run_index;
  std::vector<nlohmann::json> input_values(inputs.size(), nlohmann::json::array());
  std::vector<nlohmann::json> text_values(texts.size(), nlohmann::json::array());
  std::vector<std::vector<double>> metric_values(metrics.size());
  store.query(sql, [&](const std::vector<std::string>& cells, const std::vector<bool>& nulls) {
    std::size_t at = 0;
    // The cells come in the order of the SELECT: run, inputs, texts, metrics. A change to that
    // list must be made here too, since `at` just counts along.
    run_index.push_back(std::stod(cells[at++]));
    for (nlohmann::json& values : input_values) {
      const std::string& cell = cells[at];
      char* end = nullptr;
      const double number = std::strtod(cell.c_str(), &end);
      if (nulls[at]) {
        // A cell becomes a number if all of it parses and is finite: "1e3" gives 1000, while "3k"
        // and "inf" stay text, as JSON has no infinity.
        values.push_back(nullptr);
      } else if (end != cell.c_str() && *end == '\0' && std::isfinite(number)) {
        values.push_back(number);
      } else {
        values.push_back(cell);
      }
      ++at;
    }
    for (nlohmann::json& values : text_values) {
      values.push_back(nulls[at] ? nlohmann::json(nullptr) : nlohmann::json(cells[at]));
      ++at;
    }
    for (std::vector<double>& values : metric_values) {
      // A NULL still takes a place, as NaN, so each metric's array stays level with run_index.
      values.push_back(nulls[at] ? NAN : std::strtod(cells[at].c_str(), nullptr));
      ++at;
    }
  });

  Page page;
  page.kind = "sweep";
  page.title = "quorvane sweep: " + shown_name;
  std::int64_t passed = 0;
  store.query(
      "SELECT COUNT(*) FROM runs WHERE status = 'pass'",
      [&passed](const std::vector<std::string>& cells, const std::vector<bool>&) { passed = std::stoll(cells[0]); });
  const std::string planned = store.fact("runs");
  Verdict v;
  // Both conditions are needed: 98 passes out of 98 stored runs is still a FAIL when the plan has
  // 100. Without a planned count the verdict is FAIL as well.
  v.good = passed == total && planned == std::to_string(total);
  v.result = v.good ? "pass" : "FAIL";
  v.detail = std::to_string(passed) + " of " + std::to_string(total) + " stored runs pass" +
             (planned.empty() ? "" : "; the plan has " + planned);
  page.body += verdict_section(v);
  page.body += summary_section(folder / "summary.csv");
  if (limited) {
    page.body += note("The store holds " + std::to_string(total) + " runs: the table and the per-run plots hold the " +
                      std::to_string(choice.max_rows) + " with the highest " + by +
                      "; the summary and the heat map are over every run.");
  }

  nlohmann::json inputs_json = nlohmann::json::object();
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs_json[inputs[i]] = input_values[i];
  nlohmann::json texts_json = nlohmann::json::object();
  for (std::size_t i = 0; i < texts.size(); ++i) texts_json[texts[i]] = text_values[i];
  nlohmann::json metrics_json = nlohmann::json::object();
  for (std::size_t i = 0; i < metrics.size(); ++i) metrics_json[metrics[i]] = float64_array(metric_values[i]);
  page.data["runs"] = {{"run", float64_array(run_index)}, {"inputs", inputs_json}, {"texts", texts_json},
                       {"metrics", metrics_json},         {"input_names", inputs}, {"metric_names", metrics}};
  page.data["axes"] = axes;
  page.data["varied"] = varied;
  page.data["samples"] = store.fact("samples");
  page.data["limited"] = {{"limited", limited}, {"total", total}, {"embedded", run_index.size()}, {"by", by}};
  const std::set<std::int64_t> kept = kept_runs_with_pages(folder / "runs");
  page.data["kept"] = std::vector<std::int64_t>(kept.begin(), kept.end());

  // The heat map over the first two axes, from every run: each cell's mean of each metric.
  if (axes.size() >= 2 && store.has(axes[0]) && store.has(axes[1])) {
    // GROUP BY 1, 2 means the two axes selected first. The comparison with 'pass' yields 1 or 0,
    // so its SUM counts the passing runs of a cell.
    std::string cells_sql = "SELECT " + StoreReader::quoted(axes[0]) + ", " + StoreReader::quoted(axes[1]) +
                            ", COUNT(*), SUM(status = 'pass')";
    for (const std::string& name : metrics) cells_sql += ", AVG(" + StoreReader::quoted(name) + ")";
    cells_sql += " FROM runs GROUP BY 1, 2 ORDER BY 1, 2";
    nlohmann::json x = nlohmann::json::array(), y = nlohmann::json::array(), count = nlohmann::json::array(),
                   pass = nlohmann::json::array();
    std::vector<std::vector<double>> means(metrics.size());
    store.query(cells_sql, [&](const std::vector<std::string>& cells, const std::vector<bool>& nulls) {
      const auto value = [&](std::size_t i) -> nlohmann::json {
        if (nulls[i]) return nullptr;
        char* end = nullptr;
        const double number = std::strtod(cells[i].c_str(), &end);
        return end != cells[i].c_str() && *end == '\0' ? nlohmann::json(number) : nlohmann::json(cells[i]);
      };
      x.push_back(value(0));
      y.push_back(value(1));
      count.push_back(std::stoll(cells[2]));
      // SUM is NULL when no run in the cell has a status; that counts as no passes.
      pass.push_back(nulls[3] ? 0 : std::stoll(cells[3]));
      for (std::size_t m = 0; m < metrics.size(); ++m) {
        // The metrics start at cell 4, after the two axes, the count and the passes. AVG leaves
        // NULLs out and is itself NULL when a cell has no value at all, which becomes NaN.
        means[m].push_back(nulls[4 + m] ? NAN : std::strtod(cells[4 + m].c_str(), nullptr));
      }
    });
    nlohmann::json mean_json = nlohmann::json::object();
    for (std::size_t m = 0; m < metrics.size(); ++m) mean_json[metrics[m]] = float64_array(means[m]);
    page.data["cells"] = {
        {"x", x},           {"y", y}, {"count", count}, {"pass", pass}, {"mean", mean_json}, {"x_name", axes[0]},
        {"y_name", axes[1]}};
  }
  return page;
}

}  // namespace quorvane::report
