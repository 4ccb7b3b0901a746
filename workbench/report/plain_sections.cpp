/*
 * Builds HTML fragments as strings, namely the verdict, the metric and parameter tables and the
 * notes that page makers append to a page's body or tail, and reads values out of loosely shaped
 * JSON. Callers pass raw text, since it is escaped while a fragment is put together; text escaped
 * beforehand would show its entities. A missing number travels as NaN from number_at into a
 * MetricRow, and metrics_section then writes it as null.
 */
#include "plain_sections.h"

#include <cmath>
#include <limits>

#include "html_text.h"

namespace quorvane::report {
namespace {

// No items gives no HTML at all, so a verdict without warnings shows no empty heading. css_class
// goes in unescaped and must be a plain class name.
std::string list(const std::string& css_class, const std::string& heading, const std::vector<std::string>& items) {
  if (items.empty()) return "";
  std::string html = "<div class=\"" + css_class + "\"><h3>" + escape_html(heading) + "</h3><ul>";
  for (const std::string& item : items) html += "<li>" + escape_html(item) + "</li>";
  return html + "</ul></div>\n";
}

// Strings come back without JSON quotes. Floats are cut to 10 significant digits for reading, so
// 0.1 shows as 0.1; integers, booleans and arrays take their JSON form.
std::string leaf_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "none";
  if (value.is_number_float()) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value.get<double>());
    return text;
  }
  // The replace handler substitutes invalid UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Recurses depth first and appends finished, escaped rows. {"a":{"b":1},"c":[{"d":2}]} gives the
// rows a.b = 1 and c[0].d = 2.
void flatten(const nlohmann::json& value, const std::string& prefix, std::string& rows) {
  if (value.is_object() && !value.empty()) {
    for (const auto& [key, child] : value.items()) flatten(child, prefix.empty() ? key : prefix + "." + key, rows);
    return;
  }
  // The first element decides for the whole array: [1,2,3] stays one row, while an array of
  // objects or arrays gets indexed rows. Empty containers also fall through to one row, shown as
  // {} or [].
  if (value.is_array() && !value.empty() && (value.front().is_object() || value.front().is_array())) {
    for (std::size_t i = 0; i < value.size(); ++i) flatten(value[i], prefix + "[" + std::to_string(i) + "]", rows);
    return;
  }
  rows += "<tr><th>" + escape_html(prefix) + "</th><td>" + escape_html(leaf_text(value)) + "</td></tr>";
}

}  // namespace

std::string verdict_section(const Verdict& verdict) {
  std::string html = "<section id=\"verdict\" class=\"verdict " + std::string(verdict.good ? "good" : "bad") + "\">";
  html +=
      "<p class=\"verdict-line\">verdict: <strong id=\"verdict-result\">" + escape_html(verdict.result) + "</strong>";
  // A detail equal to the result would only say the same thing twice.
  if (!verdict.detail.empty() && verdict.detail != verdict.result)
    html += " <span class=\"verdict-detail\">" + escape_html(verdict.detail) + "</span>";
  html += "</p>\n";
  html += list("reasons", "fails", verdict.reasons);
  html += list("undecided", "undecided", verdict.undecided);
  html += list("warnings", "warnings", verdict.warnings);
  return html + "</section>\n";
}

std::string metrics_section(const std::string& heading, const std::vector<MetricRow>& rows) {
  std::string html = "<section id=\"metrics\"><h2>" + escape_html(heading) +
                     "</h2>\n<table class=\"metrics\"><thead><tr><th>metric</th><th>value</th><th>unit</th></tr>"
                     "</thead><tbody>\n";
  for (const MetricRow& row : rows) {
    char exact[40];
    // 17 significant digits let a script read back the same double from data-value; the visible
    // cell uses the shorter shown_number form.
    std::snprintf(exact, sizeof exact, "%.17g", row.value);
    html += "<tr data-metric=\"" + escape_html(row.key) + "\" data-value=\"" +
            escape_html(std::isfinite(row.value) ? exact : "null") + "\"><th>" + escape_html(row.label) +
            "</th><td class=\"number\">" + escape_html(shown_number(row.value, 5)) + "</td><td>" +
            escape_html(row.unit) + "</td></tr>\n";
  }
  return html + "</tbody></table></section>\n";
}

std::string parameters_section(const std::string& heading, const nlohmann::json& object, bool open) {
  std::string rows;
  flatten(object, "", rows);
  return "<details class=\"parameters\"" + std::string(open ? " open" : "") + "><summary>" + escape_html(heading) +
         "</summary><table class=\"parameters\"><tbody>" + rows + "</tbody></table></details>\n";
}

std::string note(const std::string& text) { return "<p class=\"note\">" + escape_html(text) + "</p>\n"; }

std::vector<std::string> strings_of(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

// The pointer must be empty or start with "/", or its parsing throws. Integers are converted to
// double; a boolean or a numeric string gives NaN.
double number_at(const nlohmann::json& document, const std::string& pointer) {
  const nlohmann::json::json_pointer at(pointer);
  if (!document.contains(at)) return std::numeric_limits<double>::quiet_NaN();
  const nlohmann::json& value = document.at(at);
  return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace quorvane::report
