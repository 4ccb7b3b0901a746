/*
 * Runs the netlist checker twice on the same text and, in between, checks the line numbers of the
 * logical lines; the first broken rule is returned as text.
 */
#include "netlist_checker_harness.h"

#include <algorithm>
#include <string_view>

#include "netlist_convention.h"

namespace quorvane::fuzz {

std::string check_netlist_checker(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ngspice::NetlistCheck first = ngspice::check_netlist(text);
  for (const std::string& problem : first.problems) {
    if (problem.empty()) return "an empty problem text";
  }

  // A text without a newline counts as one line, and a final newline adds one more, so "a\n"
  // allows numbers up to 2.
  const std::ptrdiff_t line_count = std::count(text.begin(), text.end(), '\n') + 1;
  int previous = 0;
  for (const ngspice::NetlistLine& line : ngspice::logical_lines(text)) {
    // Numbers start at 1 and must strictly increase; gaps are allowed.
    if (line.number <= previous || line.number > line_count) {
      return "logical line numbered " + std::to_string(line.number) + " after " + std::to_string(previous) +
             " in a text of " + std::to_string(line_count) + " lines";
    }
    previous = line.number;
  }

  const ngspice::NetlistCheck second = ngspice::check_netlist(text);
  // A difference here would mean that the result depends on something other than the text.
  if (second.problems != first.problems || second.has_load_sense != first.has_load_sense) {
    return "two checks of the same text disagree";
  }
  return "";
}

}  // namespace quorvane::fuzz
