#include "stability_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "exit_status.h"
#include "load_kinds.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_options.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "parent_watch.h"
#include "report_command.h"
#include "report_folder.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "results_folder.h"
#include "run_case.h"
#include "stability_grid.h"
#include "trace_csv.h"

namespace quorvane::cli {
namespace {

constexpr auto& number = trace::format_double_decimal;
constexpr int kMarginPoints = 1500;  // frequency grid of each map point's margins
constexpr int kSummaryRows = 6;      // rows of the boundary printed in the summary
const double kUnset = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kAllLoads = "all";  // the layer of the worst over the loads

struct AxisOptions {
  std::string name;
  double from = kUnset, to = kUnset;  // default: the parameter's own range (L and C)
  int points = 41;
};

struct StabilityOptions {
  LoopSetup setup;
  std::vector<std::string> loads = plant::load_kind_names(plant::LoadSet::linear);
  std::string output = "runs/stability";
  AxisOptions x{"L"}, y{"C"};
  int checks = 3;               // boundary rows of each load checked by closed-loop runs
  double check_offset = 0.15;   // relative distance of the checked points from the boundary along x
  double check_duration = 0.6;  // [s]
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool no_report = false;
  bool quiet = false;
};

// One layer of the map: the loop under one load, or under all of them (the worst at each point).
struct Layer {
  std::string name;  // the load's kind, or kAllLoads
  std::vector<plant::LoadKind> kinds;
  std::vector<analysis::MapPoint> map;
  std::vector<analysis::BoundaryPoint> boundary;
  int stable_points = 0;
};

analysis::Axis make_axis(const AxisOptions& o, const char* flag) {
  analysis::Axis axis;
  axis.parameter = analysis::stage_parameter(o.name);
  axis.from = o.from;
  axis.to = o.to;
  if (std::isnan(axis.from) && std::isnan(axis.to)) {
    if (o.name == "L") axis = {axis.parameter, 0.5e-3, 2.5e-3, 0};
    if (o.name == "C") axis = {axis.parameter, 10e-6, 50e-6, 0};
  }
  axis.points = o.points;
  const std::string f = flag;
  require(std::isfinite(axis.from) && std::isfinite(axis.to),
          "--" + f + "-from and --" + f + "-to are needed for " + o.name + " (defaults exist for L and C)");
  require(axis.from >= 0.0 && axis.to > axis.from, "--" + f + "-from and --" + f + "-to must satisfy 0 <= from < to");
  require(axis.points >= 2 && axis.points <= 400, "--" + f + "-points must be 2 to 400");
  const int bad = analysis::first_bad_grid_point(axis);
  require(bad < 0, "--" + f + "-from " + number(axis.from) + " to --" + f + "-to " + number(axis.to) + " in " +
                       std::to_string(axis.points) + " points gives no grid of finite, distinct points (point " +
                       std::to_string(bad) + " is " + (bad < 0 ? std::string() : number(axis.at(bad))) +
                       "): choose a range that doubles can hold");
  return axis;
}

// The model's largest closed-loop pole magnitude; a value that is not finite is an error, not a verdict.
double pole_radius(const analysis::LoopModel& model, const plant::PowerStageParameters& stage) {
  const double radius = model.spectral_radius();
  if (!std::isfinite(radius)) {
    throw std::runtime_error("the loop model's poles are not finite at L " + number(stage.L) + " H, C " +
                             number(stage.C) + " F (" + plant::load_kind_name(stage.load.kind) + " load)");
  }
  return radius;
}

double pole_radius(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                   const analysis::LoopConditions& conditions) {
  return pole_radius(analysis::LoopModel(stage, table, conditions), stage);
}

analysis::MapPoint evaluate(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                            const analysis::LoopConditions& conditions) {
  analysis::MapPoint p;
  const analysis::LoopModel model(stage, table, conditions);
  p.spectral_radius = pole_radius(model, stage);
  const analysis::LoopMargins m = analysis::loop_margins(model, table, kMarginPoints);
  p.phase_margin = m.phase_margin;
  p.gain_margin = m.gain_margin;
  p.modulus_margin = m.modulus_margin;
  return p;
}

nlohmann::json axis_json(const analysis::Axis& a) {
  return {{"parameter", a.parameter.name},
          {"unit", a.parameter.unit},
          {"from", a.from},
          {"to", a.to},
          {"points", a.points}};
}

nlohmann::json boundary_json(const std::vector<analysis::BoundaryPoint>& points, bool along_x) {
  nlohmann::json list = nlohmann::json::array();
  for (const analysis::BoundaryPoint& b : points) {
    if (b.along_x != along_x) continue;
    list.push_back({{"x", b.x}, {"y", b.y}, {"i", b.i}, {"j", b.j}, {"stable_below", b.stable_below}});
  }
  return list;
}

nlohmann::json point_json(const analysis::MapPoint& p, const analysis::Axis& x, const analysis::Axis& y) {
  return {{x.parameter.name, p.x},
          {y.parameter.name, p.y},
          {"spectral_radius", p.spectral_radius},
          {"stable", p.spectral_radius < 1.0},
          {"phase_margin_deg", json_figure(p.phase_margin)},
          {"gain_margin_dB", json_figure(p.gain_margin)},
          {"modulus_margin", p.modulus_margin}};
}

// The boundary's values along x on row j, each with the side that is stable: "<1.508" (stable below), ">0.9" (above).
std::string row_text(const Layer& layer, int j, double scale) {
  std::string text;
  for (const analysis::BoundaryPoint& b : layer.boundary) {
    if (!b.along_x || b.j != j) continue;
    text +=
        (text.empty() ? "" : " ") + std::string(b.stable_below ? "<" : ">") + trace::format_figure("%.5g", b.x * scale);
  }
  return text.empty() ? "-" : text;
}

double display_scale(const std::string& unit) { return unit == "H" ? 1e3 : unit == "F" ? 1e6 : 1.0; }
const char* display_unit(const std::string& unit) { return unit == "H" ? "mH" : unit == "F" ? "uF" : unit.c_str(); }

void write_csv(const ResultsFolder& results, const analysis::Axis& x, const analysis::Axis& y,
               const std::vector<Layer>& layers) {
  // The worst over the loads first (the layer last in `layers`), then each load's own columns.
  std::vector<std::string> columns = {x.parameter.name, y.parameter.name};
  const auto add_columns = [&](const std::string& suffix) {
    for (const char* name : {"spectral_radius", "phase_margin_deg", "gain_margin_dB", "modulus_margin"}) {
      columns.push_back(name + suffix);
    }
  };
  add_columns("");
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) add_columns("_" + layers[l].name);
  std::ofstream csv_file(results.file("stability.csv"), std::ios::binary);
  trace::CsvWriter csv(csv_file, columns, trace::NumberForm::decimal);
  std::vector<double> row;
  for (std::size_t k = 0; k < layers.back().map.size(); ++k) {
    row.assign({layers.back().map[k].x, layers.back().map[k].y});
    for (std::size_t n = 0; n < layers.size(); ++n) {
      const analysis::MapPoint& p = layers[n == 0 ? layers.size() - 1 : n - 1].map[k];
      row.insert(row.end(), {p.spectral_radius, p.phase_margin, p.gain_margin, p.modulus_margin});
    }
    csv.write_row(row.data());
  }
  csv_file.close();
  if (!csv_file) throw std::runtime_error("cannot write into " + results.temporary().string());
}

// The summary: each layer's stable points, the boundary on a few rows, the checks.
void print_summary(const StabilityOptions& o, const analysis::Axis& x, const analysis::Axis& y,
                   const std::vector<Layer>& layers, const nlohmann::json& json) {
  const nlohmann::json& layer_json = json["layers"];
  const nlohmann::json& checks = json["checks"]["runs"];
  std::string loads;
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) loads += (l == 0 ? "" : ", ") + layers[l].name;
  std::printf("quorvane stability: %s %s..%s %s by %s %s..%s %s, %d x %d points, loads %s; %s\n",
              x.parameter.name.c_str(), number(x.from).c_str(), number(x.to).c_str(), x.parameter.unit.c_str(),
              y.parameter.name.c_str(), number(y.from).c_str(), number(y.to).c_str(), y.parameter.unit.c_str(),
              x.points, y.points, loads.c_str(), o.setup.controller.label().c_str());
  for (const Layer& layer : layers) {
    if (layer.name == kAllLoads && layers.size() == 2) continue;  // one load: its own layer says it all
    int rows = 0, last_row = -1;                                  // the row crossings come row by row
    for (const analysis::BoundaryPoint& b : layer.boundary) {
      if (!b.along_x || b.j == last_row) continue;
      ++rows;
      last_row = b.j;
    }
    const bool own_stable = layer_json[layer.name]["stage_point"]["stable"].get<bool>();
    std::printf("  %-10s stable at %4d of %zu points, the boundary crosses %d rows; this stage %s\n",
                layer.name == kAllLoads ? "all loads:" : (layer.name + ":").c_str(), layer.stable_points,
                layer.map.size(), rows, own_stable ? "stable" : "UNSTABLE");
  }
  // The boundary along x on a few rows spread over those it crosses (under any load).
  std::vector<int> crossed;
  for (int j = 0; j < y.points; ++j) {
    bool any = false;
    for (const Layer& layer : layers) {
      for (const analysis::BoundaryPoint& b : layer.boundary) any = any || (b.along_x && b.j == j);
    }
    if (any) crossed.push_back(j);
  }
  const double xs = display_scale(x.parameter.unit), ys = display_scale(y.parameter.unit);
  if (!crossed.empty()) {
    std::printf("  boundary %s [%s] (< stable below, > stable above) at %s [%s]:\n", x.parameter.name.c_str(),
                display_unit(x.parameter.unit), y.parameter.name.c_str(), display_unit(y.parameter.unit));
    std::printf("    %10s", y.parameter.name.c_str());
    for (const Layer& layer : layers) std::printf(" %-12s", layer.name.c_str());
    std::printf("\n");
    const int shown = std::min<int>(kSummaryRows, static_cast<int>(crossed.size()));
    for (int r = 0; r < shown; ++r) {
      const int j = crossed[shown == 1 ? crossed.size() / 2 : r * (crossed.size() - 1) / (shown - 1)];
      std::printf("    %10s", trace::format_figure("%.5g", y.at(j) * ys).c_str());
      for (const Layer& layer : layers) std::printf(" %-12s", row_text(layer, j, xs).c_str());
      std::printf("\n");
    }
  }
  for (const auto& c : checks) {
    std::printf("  check %-9s %s %-10s %s %-10s model %s (poles %.4f), closed loop %s (rms error %.1f -> %.1f V)%s\n",
                c["load"].get<std::string>().c_str(), x.parameter.name.c_str(),
                trace::format_figure("%.4g", c[x.parameter.name].get<double>()).c_str(), y.parameter.name.c_str(),
                trace::format_figure("%.4g", c[y.parameter.name].get<double>()).c_str(),
                c["model_stable"].get<bool>() ? "stable" : "unstable", c["spectral_radius"].get<double>(),
                c["run_stable"].get<bool>() ? "stable" : "unstable",
                c["early_rms_error_V"].is_null() ? NAN : c["early_rms_error_V"].get<double>(),
                c["late_rms_error_V"].is_null() ? NAN : c["late_rms_error_V"].get<double>(),
                c["agrees"].get<bool>() ? "" : "  DISAGREES");
  }
}

void check_options(const StabilityOptions& o, const analysis::Axis& x, const analysis::Axis& y) {
  require(x.parameter.name != y.parameter.name, "--x and --y must name two different parameters");
  require(o.checks >= 0 && o.checks <= 50, "--checks must be 0 to 50");
  require(o.check_offset > 0.0 && o.check_offset < 1.0, "--check-offset must lie between 0 and 1");
  require(o.check_duration >= 0.1 && o.check_duration <= 100.0, "--check-duration must be 0.1 to 100 s");
  require(o.checks == 0 || std::isfinite(x.to * (1.0 + o.check_offset)),
          "--x-to " + number(x.to) + " leaves no finite check point beyond the boundary: lower it or use --checks 0");
}

// The loads mapped, in the load table's order.
std::vector<plant::LoadKind> chosen_loads(const StabilityOptions& o) {
  std::vector<plant::LoadKind> kinds;
  for (const plant::LoadKind kind : plant::load_kinds(plant::LoadSet::linear)) {
    if (std::find(o.loads.begin(), o.loads.end(), plant::load_kind_name(kind)) != o.loads.end()) kinds.push_back(kind);
  }
  require(!kinds.empty(), "--loads must name one or more of " + plant::load_kind_list(plant::LoadSet::linear, " and "));
  return kinds;
}

// Every point's values pass the engines' own check, under every load, before the map starts.
void check_corners(const StabilityOptions& o, const std::vector<plant::LoadKind>& kinds, const analysis::Axis& x,
                   const analysis::Axis& y) {
  for (const plant::LoadKind kind : kinds) {
    for (const double xv : {x.from, x.to}) {
      for (const double yv : {y.from, y.to}) {
        plant::PowerStageParameters corner = analysis::with_load(o.setup.stage, kind);
        x.parameter.set(corner, xv);
        y.parameter.set(corner, yv);
        plant::check_parameters(corner, 1, o.setup.dt);
      }
    }
  }
}

// Each load's map, the worst over them all last, and each layer's boundary and stable points.
std::vector<Layer> map_layers(const StabilityOptions& o, const std::vector<plant::LoadKind>& kinds,
                              const analysis::Axis& x, const analysis::Axis& y, const RegulatorTable& table,
                              const analysis::LoopConditions& conditions) {
  ProgressBar bar("mapping", static_cast<std::int64_t>(x.points) * y.points * static_cast<std::int64_t>(kinds.size()),
                  o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  std::int64_t done = 0;
  std::vector<Layer> layers;
  std::vector<std::vector<analysis::MapPoint>> load_maps;
  for (const plant::LoadKind kind : kinds) {
    Layer layer{plant::load_kind_name(kind), {kind}, {}, {}, 0};
    layer.map = analysis::stability_map(analysis::with_load(o.setup.stage, kind), x, y,
                                        [&](const plant::PowerStageParameters& stage) {
                                          bar.update(++done);
                                          return evaluate(stage, table, conditions);
                                        });
    load_maps.push_back(layer.map);
    layers.push_back(std::move(layer));
  }
  bar.finish();
  layers.push_back({kAllLoads, kinds, analysis::worst_of(load_maps), {}, 0});
  for (Layer& layer : layers) {
    // The worst over the layer's loads: the largest of their largest poles.
    const auto radius = [&](const plant::PowerStageParameters& stage) {
      double largest = 0.0;
      for (const plant::LoadKind kind : layer.kinds) {
        largest = std::max(largest, pole_radius(analysis::with_load(stage, kind), table, conditions));
      }
      return largest;
    };
    layer.boundary = analysis::boundary(layer.map, o.setup.stage, x, y, radius);
    for (const analysis::MapPoint& p : layer.map) layer.stable_points += p.spectral_radius < 1.0;
  }
  return layers;
}

// One closed-loop run through the controller at a checked point, beside the model's poles there.
nlohmann::json check_point(const StabilityOptions& o, const Layer& layer, const analysis::Axis& x,
                           const analysis::Axis& y, double xv, double yv, const RegulatorTable& table,
                           const analysis::LoopConditions& conditions) {
  plant::PowerStageParameters stage = analysis::with_load(o.setup.stage, layer.kinds.front());
  x.parameter.set(stage, xv);
  y.parameter.set(stage, yv);
  plant::check_parameters(stage, 1, o.setup.dt);
  const double radius = pole_radius(stage, table, conditions);
  const FreshController controller(o.setup.controller);
  plant::BuiltinEngine engine;
  const analysis::ClosedLoopGrowth run =
      analysis::closed_loop_growth(controller.entry(), engine, stage, o.setup.inputs, o.setup.dt, o.check_duration);
  const bool agrees = (radius < 1.0) == run.stable;
  return {{"load", layer.name},
          {x.parameter.name, xv},
          {y.parameter.name, yv},
          {"spectral_radius", radius},
          {"model_stable", radius < 1.0},
          {"run_stable", run.stable},
          {"agrees", agrees},
          {"early_rms_error_V", json_figure(run.early_rms_error)},
          {"late_rms_error_V", json_figure(run.late_rms_error)},
          {"late_peak_V", json_figure(run.late_peak)}};
}

// Closed-loop runs on both sides of each load's boundary, on rows spread over its crossings.
nlohmann::json check_boundaries(const StabilityOptions& o, const std::vector<Layer>& layers, const analysis::Axis& x,
                                const analysis::Axis& y, const RegulatorTable& table,
                                const analysis::LoopConditions& conditions) {
  nlohmann::json checks = nlohmann::json::array();
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) {
    std::vector<analysis::BoundaryPoint> crossings;
    for (const analysis::BoundaryPoint& b : layers[l].boundary) {
      if (b.along_x) crossings.push_back(b);
    }
    const int rows = std::min<int>(o.checks, static_cast<int>(crossings.size()));
    for (int r = 0; r < rows; ++r) {
      const std::size_t index = rows == 1 ? crossings.size() / 2 : r * (crossings.size() - 1) / (rows - 1);
      const analysis::BoundaryPoint& b = crossings[index];
      for (const double side : {-1.0, 1.0}) {
        checks.push_back(check_point(o, layers[l], x, y, b.x * (1.0 + side * o.check_offset), b.y, table, conditions));
      }
    }
  }
  return checks;
}

// Each layer's stable points, boundaries, and the stage's own point under it.
nlohmann::json layers_json(const StabilityOptions& o, const std::vector<Layer>& layers, const analysis::Axis& x,
                           const analysis::Axis& y, const RegulatorTable& table,
                           const analysis::LoopConditions& conditions) {
  std::vector<std::vector<analysis::MapPoint>> own_maps;
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) {
    analysis::MapPoint own = evaluate(analysis::with_load(o.setup.stage, layers[l].kinds.front()), table, conditions);
    own.x = x.parameter.get(o.setup.stage);
    own.y = y.parameter.get(o.setup.stage);
    own_maps.push_back({own});
  }
  const analysis::MapPoint own_worst = analysis::worst_of(own_maps).front();
  nlohmann::json layer_json = nlohmann::json::object();
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const Layer& layer = layers[l];
    const analysis::MapPoint& own = l + 1 < layers.size() ? own_maps[l].front() : own_worst;
    layer_json[layer.name] = {{"stable_points", layer.stable_points},
                              {"boundary", boundary_json(layer.boundary, true)},
                              {"boundary_along_y", boundary_json(layer.boundary, false)},
                              {"stage_point", point_json(own, x, y)}};
  }
  return layer_json;
}

// stability.json: the setup, the loads and axes, the region stable under all the loads and each load's own,
// and the checks.
nlohmann::json stability_json(const StabilityOptions& o, const std::vector<plant::LoadKind>& kinds,
                              const analysis::Axis& x, const analysis::Axis& y, const std::vector<Layer>& layers,
                              nlohmann::json layer_json, nlohmann::json checks, int disagreements) {
  nlohmann::json json = o.setup.record();
  json.erase("load");
  json["loads"] = nlohmann::json::array();
  for (const plant::LoadKind kind : kinds)
    json["loads"].push_back(load_json(analysis::with_load(o.setup.stage, kind).load));
  json["x"] = axis_json(x);
  json["y"] = axis_json(y);
  json["points"] = layers.back().map.size();
  json["layers"] = std::move(layer_json);
  json["stable_points"] = layers.back().stable_points;  // under every load
  json["boundary"] = json["layers"][kAllLoads]["boundary"];
  json["stage_point"] = json["layers"][kAllLoads]["stage_point"];
  json["checks"] = {{"offset", o.check_offset},
                    {"duration_s", o.check_duration},
                    {"runs", std::move(checks)},
                    {"disagreements", disagreements}};
  return json;
}

void run_stability(StabilityOptions o) {
  if (!o.loads.empty()) o.setup.load = o.loads.front();  // the setup's own check judges the first load mapped
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  o.setup.check();
  const analysis::Axis x = make_axis(o.x, "x");
  const analysis::Axis y = make_axis(o.y, "y");
  check_options(o, x, y);
  const std::vector<plant::LoadKind> kinds = chosen_loads(o);
  check_corners(o, kinds, x, y);
  const tuning::ComputedTable table(o.setup.controller.tuning());
  const analysis::LoopConditions conditions = o.setup.conditions();
  ResultsFolder results(o.output, {"stability.csv", "stability.json", "stability.png", report::kReportFile});

  const std::vector<Layer> layers = map_layers(o, kinds, x, y, table.table(), conditions);
  write_csv(results, x, y, layers);
  nlohmann::json checks = check_boundaries(o, layers, x, y, table.table(), conditions);
  int disagreements = 0;
  for (const auto& c : checks) disagreements += !c["agrees"].get<bool>();
  const nlohmann::json json =
      stability_json(o, kinds, x, y, layers, layers_json(o, layers, x, y, table.table(), conditions), std::move(checks),
                     disagreements);
  results.write_file("stability.json", json.dump(2) + "\n");

  if (!o.quiet) print_summary(o, x, y, layers, json);
  if (!o.no_plots) draw_plots(o.python, "plot_stability.py", {results.temporary().string()});
  if (!o.no_report) write_folder_report(results.temporary(), results.path());
  results.commit();
  if (!o.quiet) std::printf("results in %s\n", results.path().string().c_str());
  if (disagreements > 0) {
    throw ChecksFailed(std::to_string(disagreements) + " closed-loop check(s) disagree with the model (results in " +
                       results.path().string() + ")");
  }
}

}  // namespace

void add_stability_command(CLI::App& app) {
  auto o = std::make_shared<StabilityOptions>();
  CLI::App* c = app.add_subcommand(
      "stability",
      "Where the loop stops being stable: a map over two power-stage parameters (default L and C) of the\n"
      "model's closed-loop poles and margins under each linear load (" +
          plant::load_kind_list(plant::LoadSet::linear, ", ") +
          ") and under all of\n"
          "them together, each boundary found by root-finding on the model's largest pole between grid points,\n"
          "checked by closed-loop runs through the controller on both sides of it. Writes stability.csv,\n"
          "stability.json and stability.png.");
  o->setup.add_options(*c);
  c->remove_option(c->get_option("--load"));  // the map takes several loads at once
  const std::vector<std::string> loads = plant::load_kind_names(plant::LoadSet::linear);
  CLI::Option* several =
      c->add_option("--loads", o->loads,
                    "loads mapped together, comma-separated: " + plant::load_kind_list(plant::LoadSet::linear, ", ") +
                        " (their values from " + plant::load_kind_parameters(plant::LoadSet::linear) + ")")
          ->check(CLI::IsMember(loads))
          ->delimiter(',')
          ->capture_default_str();
  c->add_option_function<std::string>(
       "--load", [o](const std::string& load) { o->loads = {load}; }, "one load alone: the same as --loads LOAD")
      ->check(CLI::IsMember(loads))
      ->excludes(several);
  c->add_option("-o,--output", o->output, "results folder")->capture_default_str();
  for (auto [axis, flag] : {std::pair{&o->x, "x"}, std::pair{&o->y, "y"}}) {
    const std::string f = flag;
    c->add_option("--" + f, axis->name, "parameter along " + f + ": L, C, R-L, load-R or load-L")
        ->capture_default_str();
    c->add_option("--" + f + "-from", axis->from, "lowest value along " + f + " (default for L 0.5e-3 H, C 10e-6 F)");
    c->add_option("--" + f + "-to", axis->to, "highest value along " + f + " (default for L 2.5e-3 H, C 50e-6 F)");
    c->add_option("--" + f + "-points", axis->points, "grid points along " + f)->capture_default_str();
  }
  c->add_option("--checks", o->checks, "boundary rows checked by closed-loop runs, one point each side")
      ->capture_default_str();
  c->add_option("--check-offset", o->check_offset, "checked points' distance from the boundary, relative along x")
      ->capture_default_str();
  c->add_option("--check-duration", o->check_duration, "each closed-loop check's run [s]")->capture_default_str();
  c->add_option("--python", o->python, "Python interpreter with matplotlib, for the plot")->capture_default_str();
  c->add_flag("--no-plots", o->no_plots, "write no plot (report.html is still written)");
  c->add_flag("--no-report", o->no_report, "write no report.html");
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary");
  c->callback([o] { run_stability(*o); });
}

}  // namespace quorvane::cli
