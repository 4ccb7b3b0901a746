// One self-contained report page: the plain HTML a reader sees without scripts,
// the data the charts draw (as JSON data, never as code), and the embedded
// chart library, script and styles. No part of it loads anything from outside.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quorvane::report {

struct Page {
  std::string kind;     // "run", "loop", "stability" or "sweep": which charts the script draws
  std::string title;    // plain text
  std::string body;     // HTML before the charts, every text in it escaped already
  std::string tail;     // HTML after the charts (long tables)
  nlohmann::json data;  // what the charts draw
};

// By value: the page's arrays are moved into the HTML.
std::string render_page(Page page);

}  // namespace quorvane::report
