// quorvane._simulate: one closed-loop case (run_case) into a results folder
// the Python side owns, parsed from `simulate`'s run options.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "bindings.h"
#include "interrupt_sink.h"
#include "keyword_arguments.h"
#include "option_checks.h"
#include "option_rows.h"
#include "run_case.h"

namespace quorvane::python {
namespace py = pybind11;
using namespace workbench;

namespace {

// Builds plain Python objects from the verdict, so it needs the GIL; simulate calls it only after
// the block that releases the GIL has closed.
py::dict verdict_dict(const simulation::Verdict& v) {
  py::dict d;
  d["passed"] = v.passed;
  d["inconclusive"] = v.inconclusive;
  d["settled"] = v.settled;
  d["reasons"] = py::cast(v.reasons);
  d["warnings"] = py::cast(v.warnings);
  d["undecided"] = py::cast(v.undecided);
  py::list checks;
  for (const simulation::VerdictCheck& c : v.checks) {
    py::dict check;
    check["name"] = c.name;
    check["holds"] = c.holds;
    check["fails_run"] = c.fails_run;
    check["value"] = c.value;
    check["limit"] = c.limit;
    check["unit"] = c.unit;
    check["message"] = c.message;
    checks.append(check);
  }
  d["checks"] = checks;
  return d;
}

// Runs the case given by `arguments` (simulate's run options) into `folder`.
py::dict simulate(const std::vector<std::string>& arguments, const std::string& folder, py::object progress) {
  RunOptions options;
  CLI::App app{"simulate"};
  add_run_options(app, options);
  refuse_empty_values(app);
  parse_arguments(app, arguments);
  // The parser's count tells whether an option was given at all, so --load passed with its default
  // value still counts as given.
  options.load_given = app.count("--load") > 0;
  options.step_to_given = app.count("--step-to") > 0;
  // Set after parsing, so these replace whatever the arguments said about the output folder, the
  // plots or the printing.
  options.output = folder;
  options.no_plots = true;  // the figures are drawn in Python, on request
  options.quiet = true;
  // Declared outside the try block: the request holds only a pointer to it, and it owns a Python
  // reference that has to be dropped with the GIL held.
  InterruptSink interrupts(std::move(progress));
  CaseRequest request;
  request.results_folder = true;
  request.load_as = loader::LoadAs::private_copy;
  request.sinks.push_back(&interrupts);
  CaseResult result;
  // Interrupted and std::invalid_argument both derive from std::exception, so the general clause
  // has to stay last.
  try {
    // Unwinding out of this block takes the GIL back before a catch clause runs, which the Python
    // exceptions thrown there need.
    py::gil_scoped_release released;
    result = run_case(options, request);
  } catch (const Interrupted&) {
    // Picks up the error the sink left set in the interpreter, so a KeyboardInterrupt reaches the
    // caller as itself.
    throw py::error_already_set();
  } catch (const std::invalid_argument& error) {
    throw py::value_error(error.what());
  } catch (const std::exception& error) {
    throw RunFailed(error.what());
  }
  py::dict d;
  d["metrics"] = result.metrics.dump();
  d["verdict"] = verdict_dict(result.outcome.verdict);
  d["folder"] = result.folder.string();
  d["controller"] = result.controller_label;
  d["not_the_library"] = result.not_the_library;
  return d;
}

}  // namespace

void bind_case(py::module_& m) {
  m.def("_simulate", &simulate, py::arg("arguments"), py::arg("folder"), py::arg("progress") = py::none(),
        "Runs one case into folder; the run options as --name=value arguments.");
  m.def("_run_option_rows", &run_option_rows, "The run options' table: one dict per option.");
}

}  // namespace quorvane::python
