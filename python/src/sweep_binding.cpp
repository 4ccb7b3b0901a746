// quorvane._sweep: a plan run by run_plan in a child process (child_run.h),
// which Ctrl-C ends as it ends `quorvane sweep`: the finished runs stay in the
// store, and a rerun resumes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bindings.h"
#include "keyword_arguments.h"
#include "plan.h"
#include "run_plan.h"

namespace quorvane::python {
namespace py = pybind11;
using namespace workbench;

namespace {

// `sweep`'s own options (those of a local sweep) on `command`.
void add_sweep_options(CLI::App& c, PlanSettings& o) {
  c.add_option("plan", o.plan, "the plan (TOML)")->check(CLI::ExistingFile);
  c.add_option("-o,--output", o.output, "the sweep's folder (default: sweeps/<plan name>)");
  c.add_option("-j,--jobs", o.workers, "runs at once (default: every core)")->check(CLI::Range(1, 4096));
  c.add_flag("--dry-run", o.dry_run, "check the plan and stop");
  c.add_option("--max-runs", o.max_runs, "refuse a plan of more runs than this")
      ->check(CLI::Range(std::int64_t{1}, sweep::kMaxRuns));
  c.add_flag("--wait", o.wait, "if another sweep is using the folder, wait for it to end instead of refusing");
  c.add_flag("--keep-waveforms", o.keep_waveforms, "keep the results folder of every failing run");
  c.add_option("--keep-worst", o.keep_worst, "and of the N runs with the highest THD")->check(CLI::Range(0, 1000000));
  c.add_option("--python", o.python, "Python interpreter with matplotlib, for the plots");
  c.add_flag("--no-plots", o.no_plots, "draw no plots");
  c.add_flag("-q,--quiet", o.quiet, "print neither progress nor the summary table");
}

py::dict run_sweep(const std::vector<std::string>& arguments) {
  PlanSettings settings;
  CLI::App app{"sweep"};
  add_sweep_options(app, settings);
  parse_arguments(app, arguments);
  if (settings.plan.empty()) throw py::value_error("sweep needs a plan");
  const std::string report = run_in_child([&] {
    PlanOutcome outcome;
    try {
      outcome = run_plan(settings);
    } catch (const sweep::PlanError& error) {
      throw std::invalid_argument(error.what());  // a plan that cannot be used is bad input, as an option is
    }
    return nlohmann::json{{"folder", outcome.folder.string()}, {"failure", outcome.failure}}.dump();
  });
  const nlohmann::json outcome = nlohmann::json::parse(report);
  py::dict d;
  d["folder"] = outcome["folder"].get<std::string>();
  d["failure"] = outcome["failure"].get<std::string>();
  return d;
}

}  // namespace

void bind_sweep(py::module_& m) {
  m.def("_sweep", &run_sweep, py::arg("arguments"),
        "Runs a plan (a TOML file) as `quorvane sweep` does; returns its folder and failure.");
}

}  // namespace quorvane::python
