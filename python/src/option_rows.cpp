/*
 * Turns option declarations into lists of Python dicts with the same keys, whichever source they
 * come from. The run options' table states kind, unit and choices itself; for a CLI11 command the
 * unit and the flag are worked out from the declaration. The rows are Python objects, so callers
 * hold the GIL.
 */
#include "option_rows.h"

#include <pybind11/stl.h>

#include <regex>

#include "run_options.h"

namespace quorvane::python {
namespace py = pybind11;

namespace {

const char* kind_name(workbench::ValueKind kind) {
  switch (kind) {
    case workbench::ValueKind::number:
      return "number";
    case workbench::ValueKind::integer:
      return "integer";
    case workbench::ValueKind::text:
      return "text";
  }
  return "text";
}

}  // namespace

py::list run_option_rows() {
  py::list rows;
  for (const workbench::DeclaredOption& o : workbench::run_option_table()) {
    py::dict row;
    row["name"] = o.name;
    row["kind"] = kind_name(o.kind);
    row["unit"] = o.unit;
    row["help"] = o.help;
    // The default is passed as text whatever the kind; None means that none is declared.
    row["default"] = o.value ? py::object(py::str(*o.value)) : py::object(py::none());
    row["choices"] = py::cast(o.choices);
    row["flag"] = false;
    rows.append(row);
  }
  return rows;
}

py::list command_option_rows(const CLI::App& command) {
  py::list rows;
  // The unit, where the help ends with one in brackets ("... [Hz]").
  static const std::regex with_unit(R"((.*) \[([^\]]+)\]$)");
  for (const CLI::Option* option : command.get_options()) {
    // Positionals and options with only a short name have no long name to list.
    if (option->get_lnames().empty() || option->get_name() == "--help") continue;
    py::dict row;
    std::string help = option->get_description();
    std::string unit;
    std::smatch match;
    if (std::regex_match(help, match, with_unit)) {
      // The match points into help, so the unit has to be copied out before help is overwritten.
      // "Gain [dB]" gives the unit "dB" and the help "Gain".
      unit = match[2];
      help = match[1];
    }
    // An option that can stand without a value counts as a flag.
    const bool flag = option->get_expected_min() == 0;
    const std::string shown = option->get_default_str();
    row["name"] = option->get_lnames().front();
    row["kind"] = flag ? "flag" : "text";
    row["unit"] = unit;
    row["help"] = help;
    row["default"] = shown.empty() ? py::object(py::none()) : py::object(py::str(shown));
    row["choices"] = py::list();
    row["flag"] = flag;
    rows.append(row);
  }
  return rows;
}

}  // namespace quorvane::python
