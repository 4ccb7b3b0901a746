// quorvane._loop, _stability and _response: the design analyses, parsed
// through their commands' option declarations and run in a child process
// (child_run.h), each into its results folder.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "bindings.h"
#include "design_options.h"
#include "keyword_arguments.h"
#include "option_checks.h"
#include "option_rows.h"

namespace quorvane::python {
namespace py = pybind11;
using namespace workbench;

namespace {

// The analysis' options from `arguments`, run in a child; returns its results folder.
template <class Options, class Analysis>
std::string analyse(void (*add_options)(CLI::App&, Options&), Analysis (*run)(Options),
                    const std::vector<std::string>& arguments) {
  Options options;
  CLI::App app{"analysis"};
  add_options(app, options);
  parse_arguments(app, arguments);
  options.quiet = true;
  return run_in_child([&] { return run(options).folder.string(); });
}

template <class Options>
py::list option_rows(void (*add_options)(CLI::App&, Options&)) {
  Options options;
  CLI::App app{"analysis"};
  add_options(app, options);
  return command_option_rows(app);
}

}  // namespace

void bind_design(py::module_& m) {
  m.def(
      "_loop", [](const std::vector<std::string>& a) { return analyse(&add_loop_options, &run_loop_analysis, a); },
      py::arg("arguments"), "The loop analysis into its folder (returned).");
  m.def(
      "_stability",
      [](const std::vector<std::string>& a) { return analyse(&add_stability_options, &run_stability_analysis, a); },
      py::arg("arguments"), "The stability map into its folder (returned).");
  m.def(
      "_response",
      [](const std::vector<std::string>& a) { return analyse(&add_response_options, &run_response_analysis, a); },
      py::arg("arguments"), "The regulator's response into its folder (returned).");
  m.def("_option_rows", [](const std::string& command) {
    if (command == "loop") return option_rows(&add_loop_options);
    if (command == "stability") return option_rows(&add_stability_options);
    if (command == "response") return option_rows(&add_response_options);
    throw py::value_error("no such command: " + command);
  });
}

}  // namespace quorvane::python
