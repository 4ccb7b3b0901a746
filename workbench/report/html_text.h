// Text and data put into a page: escaped so that no run name, metric text or
// number read from a folder can become markup or code.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorvane::report {

// Text for an element's content or a quoted attribute: & < > " ' as entities.
std::string escape_html(std::string_view text);

// JSON for a <script type="application/json"> element: every < > & as a \u escape,
// so that no "</script>" or "<!--" can end or change the element.
std::string script_json(const nlohmann::json& value);

// A number as the page shows it: `digits` significant digits, "n/a" for NaN or null.
std::string shown_number(double value, int digits = 4);

}  // namespace quorvane::report
