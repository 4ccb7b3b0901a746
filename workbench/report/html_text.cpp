/*
 * Turns text, JSON and numbers into strings for a page. Both escapers copy their input in one
 * pass, so the & of an entity just written is not escaped again.
 */
#include "html_text.h"

#include <cmath>
#include <cstdio>

namespace quorvane::report {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string script_json(const nlohmann::json& value) {
  // Invalid UTF-8 from a file is replaced rather than refused: the page still shows the rest.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string shown_number(double value, int digits) {
  if (std::isnan(value)) return "n/a";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  // Four digits show 12345.6 as 1.235e+04; longer text would be cut to fit the buffer.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace quorvane::report
