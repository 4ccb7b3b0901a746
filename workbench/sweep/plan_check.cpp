#include "plan_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controller_library.h"
#include "engines.h"
#include "number_format.h"
#include "parameter_check.h"
#include "run_settings.h"
#include "sampling.h"
#include "sweep_options.h"
#include "sweep_workers.h"
#include "controller_choice.h"

namespace quorvane::workbench {
namespace {

constexpr int kBisections = 60;                   // halvings of a variation's range to find where runs are refused
constexpr std::size_t kMostCornerVariations = 6;  // 64 combinations of their ends per grid point

std::map<std::string, int> option_lines(const sweep::Plan& plan) {
  std::map<std::string, int> lines;
  for (const auto& s : plan.base) lines[s.name] = s.line;
  for (const auto& a : plan.axes) lines[a.name] = a.line;
  if (plan.monte_carlo) {
    for (const auto& v : plan.monte_carlo->variations) lines[v.name] = v.line;
  }
  return lines;
}

// "file:line: key: run N (values): message"; the key is `key`, else the option the message names.
std::string located(const sweep::Plan& plan, std::int64_t index, const std::vector<sweep::Assignment>& assignments,
                    const std::string& message, const std::string& key = "") {
  std::string values;
  for (const auto& a : assignments) values += (values.empty() ? "" : ", ") + a.name + "=" + a.value.as_argument();
  const std::string run = "run " + std::to_string(index) + " (" + values + "): " + message;
  for (const auto& [name, line] : option_lines(plan)) {
    // "--L must be ..." from the options, "inductance L must be ..." from the power stage's check.
    const bool named = key.empty() ? message.find("--" + name + " ") != std::string::npos ||
                                         message.find("--" + name + ":") != std::string::npos ||
                                         message.find(" " + name + " ") != std::string::npos
                                   : name == key;
    if (named) return plan.file + ":" + std::to_string(line) + ": " + name + ": " + run;
  }
  return plan.file + ": " + (key.empty() ? "" : key + ": ") + run;
}

// What `simulate` checks of a run's options before it runs; throws std::invalid_argument.
void check_run(const RunOptions& options) {
  const RunSettings settings = settings_from(options);
  plant::check_parameters(settings.options.stage, settings.steps, settings.options.dt);
}

// "" when the run's options pass the check, else why not.
std::string refusal(RunOptionReader& reader, const std::vector<sweep::Assignment>& assignments) {
  try {
    check_run(reader.read(assignments));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The first run that names a file, to name in a report.
struct FirstUse {
  std::int64_t index = 0;
  std::vector<sweep::Assignment> assignments;
};

// The files the runs name, each once: the controllers, (library, tuning, controller FMU), and the engines,
// (engine, netlist).
struct NamedFiles {
  std::map<std::tuple<std::string, std::string, std::string>, FirstUse> controllers;
  std::map<std::pair<std::string, std::string>, FirstUse> engines;
  void add(const RunOptions& o, const sweep::RunPoint& point) {
    const std::tuple<std::string, std::string, std::string> controller{o.library, o.tuning, o.controller_fmu};
    if (controllers.count(controller) == 0) controllers.emplace(controller, FirstUse{point.index, point.assignments});
    const std::pair<std::string, std::string> engine{o.engine, o.netlist};
    if (engines.count(engine) == 0) engines.emplace(engine, FirstUse{point.index, point.assignments});
  }
};

std::string figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// How far out a variation's draws are refused: "2.22 sigma below the nominal 0.001".
std::string reach(const sweep::Variation& v, double position, int side) {
  const std::string where = side < 0 ? " below" : " above";
  if (v.distribution == sweep::Distribution::uniform_percent) {
    return figure(position * v.width) + " %" + where + " the nominal " + trace::format_double_decimal(v.nominal);
  }
  return figure(position) + " sigma" + where + " the nominal " + trace::format_double_decimal(v.nominal);
}

const char* distribution_key(sweep::Distribution d) {
  switch (d) {
    case sweep::Distribution::uniform_percent:
      return "uniform_percent";
    case sweep::Distribution::normal_percent:
      return "normal_percent";
    case sweep::Distribution::normal_sigma:
      return "normal_sigma";
  }
  return "";
}

// What to do about a variation whose draws reach values the runs refuse from `position` on.
std::string remedy(const sweep::Variation& v, double position) {
  if (v.distribution == sweep::Distribution::uniform_percent) {
    return "give a uniform_percent below " + figure(position * v.width);
  }
  const double inside = std::floor(position * 100.0) / 100.0;  // [sigma] two decimals, rounded in
  if (inside < 0.5) return "give a narrower distribution";
  return "truncate it inside (truncate_sigmas = " + figure(inside) + " or less) or give a narrower distribution";
}

// The variations together, each at one end of its range, in every combination
// (up to kMostCornerVariations of them): values that pass one at a time can
// still fail together (a low --vdc with a high --vdc-ripple).
void check_corners(const sweep::Plan& plan, const sweep::RunPoint& point, RunOptionReader& reader,
                   std::vector<sweep::Assignment> a) {
  const auto& vary = plan.monte_carlo->variations;
  if (vary.size() < 2 || vary.size() > kMostCornerVariations) return;
  const std::size_t first = a.size() - vary.size();
  for (unsigned corner = 0; corner < (1u << vary.size()); ++corner) {
    std::string ends;
    for (std::size_t i = 0; i < vary.size(); ++i) {
      const int side = (corner >> i) & 1u ? 1 : -1;
      const double position = side * widest_position(vary[i]);
      a[first + i].value.number = variation_value(vary[i], position);
      const bool uniform = vary[i].distribution == sweep::Distribution::uniform_percent;
      ends += (ends.empty() ? "" : ", ") + vary[i].name + " at " + (side > 0 ? "+" : "-") +
              (uniform ? figure(vary[i].width) + " %" : figure(widest_position(vary[i])) + " sigma");
    }
    if (const std::string why = refusal(reader, a); !why.empty()) {
      throw sweep::PlanError(located(
          plan, point.index, a,
          "the variations at these ends of their ranges together (" + ends + ") give a run the tool refuses: " + why,
          vary.front().name));
    }
  }
}

// Each variation at both ends of the range its draws can reach, the others at
// their nominal values, around `point` (a grid point's values, accepted).
void check_variations(const sweep::Plan& plan, const sweep::RunPoint& point, RunOptionReader& reader) {
  const auto& vary = plan.monte_carlo->variations;
  std::vector<sweep::Assignment> a = point.assignments;  // at the nominal values
  const std::size_t first = a.size() - vary.size();
  for (std::size_t i = 0; i < vary.size(); ++i) {
    const sweep::Variation& v = vary[i];
    double& value = a[first + i].value.number;
    const double widest = widest_position(v);
    for (const int side : {-1, 1}) {
      value = variation_value(v, side * widest);
      if (refusal(reader, a).empty()) continue;
      double inside = 0.0, outside = widest;  // [position] accepted, refused
      for (int k = 0; k < kBisections; ++k) {
        const double middle = 0.5 * (inside + outside);
        value = variation_value(v, side * middle);
        (refusal(reader, a).empty() ? inside : outside) = middle;
      }
      value = variation_value(v, side * outside);
      const std::string why = refusal(reader, a);
      std::string draws = v.distribution == sweep::Distribution::uniform_percent
                              ? ""
                              : " (its draws reach " + figure(widest) + " sigma" +
                                    (v.truncate ? std::string(", its truncation") : std::string()) + ")";
      throw sweep::PlanError(located(plan, point.index, a,
                                     std::string(distribution_key(v.distribution)) + " = " +
                                         trace::format_double_decimal(v.width) + " draws values the run refuses from " +
                                         reach(v, outside, side) + draws + ": " + why + "; " + remedy(v, outside),
                                     v.name));
    }
    value = v.nominal;
  }
  check_corners(plan, point, reader, a);
}

// Tuning files are read here; libraries, controller FMUs and engines are loaded
// in a worker process (their own code runs as they load), each once.
void check_files(const sweep::Plan& plan, const NamedFiles& files) {
  struct Load {
    RunOptions options;
    const FirstUse* use;
    std::string key;
  };
  std::vector<Load> loads;
  for (const auto& [controller, use] : files.controllers) {
    RunOptions o;
    std::tie(o.library, o.tuning, o.controller_fmu) = controller;
    loads.push_back({o, &use, !o.controller_fmu.empty() ? "controller-fmu" : o.tuning.empty() ? "library" : "tuning"});
  }
  for (const auto& [engine, use] : files.engines) {
    RunOptions o;
    std::tie(o.engine, o.netlist) = engine;
    loads.push_back({o, &use, o.netlist.empty() ? "engine" : "netlist"});
  }
  // In the order of the runs that first name them: the first fault is the first run's.
  std::stable_sort(loads.begin(), loads.end(),
                   [](const Load& a, const Load& b) { return a.use->index < b.use->index; });
  std::vector<Load> in_worker;
  for (const Load& load : loads) {
    if (load.key != "tuning") {
      in_worker.push_back(load);
      continue;
    }
    try {
      ControllerChoice choice(load.options.library, load.options.tuning);
      choice.check();
    } catch (const std::exception& e) {
      throw sweep::PlanError(located(plan, load.use->index, load.use->assignments, e.what(), "tuning"));
    }
  }
  loads = in_worker;
  std::vector<sweep_workers::Job> jobs;
  for (std::size_t i = 0; i < loads.size(); ++i) jobs.push_back({static_cast<std::int64_t>(i)});
  std::map<std::int64_t, std::string> problems;  // by load
  sweep_workers::run_jobs(
      1, jobs,
      [&](const sweep_workers::Job& job) -> std::string {
        const Load& load = loads[static_cast<std::size_t>(job.index)];
        try {
          if (load.key == "library") {
            const FreshController fresh(ControllerChoice(load.options.library, ""), loader::LoadAs::private_copy);
          } else if (load.key == "controller-fmu") {
            RunOptions options = load.options;
            const FreshController fresh(run_controller(options), loader::LoadAs::private_copy);
          } else {
            run_engine(load.options);
          }
        } catch (const std::exception& e) {
          return nlohmann::json(e.what()).dump();  // one line, whatever lines the message has
        }
        return nlohmann::json("").dump();
      },
      [&](const sweep_workers::JobResult& r) {
        std::string problem = r.error;
        if (r.delivered) {
          const nlohmann::json text = nlohmann::json::parse(r.line, nullptr, false);
          problem = text.is_string() ? text.get<std::string>() : "the check's worker answered " + r.line;
        }
        if (!problem.empty()) problems.emplace(r.job.index, problem);
      },
      [] {});
  if (problems.empty()) return;
  const Load& load = loads[static_cast<std::size_t>(problems.begin()->first)];
  throw sweep::PlanError(located(plan, load.use->index, load.use->assignments, problems.begin()->second, load.key));
}

// The grid point of `point` with its random values at their nominal ones (they come last).
void at_nominal(const sweep::MonteCarlo& monte_carlo, sweep::RunPoint& point) {
  const std::size_t first = point.assignments.size() - monte_carlo.variations.size();
  for (std::size_t i = 0; i < monte_carlo.variations.size(); ++i) {
    point.assignments[first + i].value.number = monte_carlo.variations[i].nominal;
  }
}

}  // namespace

void check_plan(const sweep::Plan& plan) {
  RunOptionReader reader;
  NamedFiles files;
  const std::int64_t samples = plan.samples();
  for (std::int64_t g = 0; g < plan.grid_points(); ++g) {
    sweep::RunPoint point = sweep::run_point(plan, g * samples);
    if (plan.monte_carlo) at_nominal(*plan.monte_carlo, point);
    try {
      const RunOptions& options = reader.read(point.assignments);
      files.add(options, point);
      check_run(options);
    } catch (const std::exception& e) {
      throw sweep::PlanError(located(plan, point.index, point.assignments, e.what()));
    }
    if (plan.monte_carlo) check_variations(plan, point, reader);
  }
  check_files(plan, files);
}

}  // namespace quorvane::workbench
