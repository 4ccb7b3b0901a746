/*
 * Maps where the closed loop is stable over two stage parameters, for one or more linear loads,
 * and tests the edge of that region with closed-loop runs through the controller. Each load gives
 * a layer holding its map, boundary and stable count, and a last layer combines them by the worst
 * value at each point. That position is a rule the other functions share: they loop to one short
 * of the end for the single loads and take back() for the combination. The options and the corners
 * of the map are checked before the results folder is set up. CSV, check runs and JSON then follow
 * from the same layers, and the folder is committed at the end.
 */
#include "stability_analysis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "load_kinds.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "report_folder.h"
#include "regulator_response.h"
#include "results_folder.h"
#include "stage_json.h"
#include "trace_csv.h"
#include "tuned_controller.h"

namespace quorvane::workbench {
namespace {

constexpr auto& number = trace::format_double_decimal;
// A model is evaluated on this grid for every map point and load, so the number weighs directly on
// the run time: a map of 40 by 40 points under two loads needs 3200 such evaluations.
constexpr int kMarginPoints = 1500;  // frequency grid of each map point's margins

// The flag is the option's stem, "x" or "y", so that a message names the option the user typed.
analysis::Axis make_axis(const AxisOptions& o, const char* flag) {
  analysis::Axis axis;
  axis.parameter = analysis::stage_parameter(o.name);
  axis.from = o.from;
  axis.to = o.to;
  // NaN marks an end that was not given. The defaults apply only when both are missing; with one
  // end given, the other stays NaN and is refused below, so a range is not half the user's and
  // half a default.
  if (std::isnan(axis.from) && std::isnan(axis.to)) {
    if (o.name == "L") axis = {axis.parameter, 0.5e-3, 2.5e-3, 0};
    if (o.name == "C") axis = {axis.parameter, 10e-6, 50e-6, 0};
  }
  // Must follow the defaults, because these replace the whole axis and set its points to 0.
  axis.points = o.points;
  const std::string f = flag;
  require(std::isfinite(axis.from) && std::isfinite(axis.to),
          "--" + f + "-from and --" + f + "-to are needed for " + o.name + " (defaults exist for L and C)");
  require(axis.from >= 0.0 && axis.to > axis.from, "--" + f + "-from and --" + f + "-to must satisfy 0 <= from < to");
  require(axis.points >= 2 && axis.points <= 400, "--" + f + "-points must be 2 to 400");
  // A negative answer means that the grid is good. Very close ends can fail here although from <
  // to holds, when neighbouring points round to the same double.
  const int bad = analysis::first_bad_grid_point(axis);
  // The message is put together as an argument, also when the grid is good, so at() is called only
  // for an index that is not negative.
  require(bad < 0, "--" + f + "-from " + number(axis.from) + " to --" + f + "-to " + number(axis.to) + " in " +
                       std::to_string(axis.points) + " points gives no grid of finite, distinct points (point " +
                       std::to_string(bad) + " is " + (bad < 0 ? std::string() : number(axis.at(bad))) +
                       "): choose a range that doubles can hold");
  return axis;
}

// The model's largest closed-loop pole magnitude; a value that is not finite is an error, not a verdict.
double pole_radius(const analysis::LoopModel& model, const plant::PowerStageParameters& stage) {
  // A NaN would compare as not below 1 and pass for an unstable point, so it is stopped here, with
  // the values that led to it.
  const double radius = model.spectral_radius();
  if (!std::isfinite(radius)) {
    throw std::runtime_error("the loop model's poles are not finite at L " + number(stage.L) + " H, C " +
                             number(stage.C) + " F (" + plant::load_kind_name(stage.load.kind) + " load)");
  }
  return radius;
}

// For callers that need the poles alone: it builds a model for this one question and skips the
// margins, which evaluate() computes in addition.
double pole_radius(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                   const analysis::LoopConditions& conditions) {
  return pole_radius(analysis::LoopModel(stage, table, conditions), stage);
}

// One model serves both the poles and the margins. The load is the one already set in the stage,
// and the x and y of the point are not filled in here.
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
    // The boundary list holds crossings found along x and along y together; the JSON gives them as
    // two lists, so this is called once for each direction.
    if (b.along_x != along_x) continue;
    list.push_back({{"x", b.x}, {"y", b.y}, {"i", b.i}, {"j", b.j}, {"stable_below", b.stable_below}});
  }
  return list;
}

nlohmann::json point_json(const analysis::MapPoint& p, const analysis::Axis& x, const analysis::Axis& y) {
  // The parameter names become keys, which is why the two axes must name different parameters. The
  // phase and gain margins may be infinite and then become null. A radius of exactly 1 counts as
  // not stable.
  return {{x.parameter.name, p.x},
          {y.parameter.name, p.y},
          {"spectral_radius", p.spectral_radius},
          {"stable", p.spectral_radius < 1.0},
          {"phase_margin_deg", json_figure(p.phase_margin)},
          {"gain_margin_dB", json_figure(p.gain_margin)},
          {"modulus_margin", p.modulus_margin}};
}

// The boundary's values along x on row j, each with the side that is stable: "<1.508" (stable below), ">0.9" (above).

void write_csv(const ResultsFolder& results, const analysis::Axis& x, const analysis::Axis& y,
               const std::vector<Layer>& layers) {
  // The worst over the loads first (the layer last in `layers`), then each load's own columns.
  std::vector<std::string> columns = {x.parameter.name, y.parameter.name};
  // Adds the same four figures under a suffix, in the order in which the rows below insert them; a
  // change to one needs the same change to the other.
  const auto add_columns = [&](const std::string& suffix) {
    for (const char* name : {"spectral_radius", "phase_margin_deg", "gain_margin_dB", "modulus_margin"}) {
      columns.push_back(name + suffix);
    }
  };
  add_columns("");
  // The combined layer has its columns already, without a suffix, so this loop stops before it.
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) add_columns("_" + layers[l].name);
  std::ofstream csv_file(results.file("stability.csv"), std::ios::binary);
  trace::CsvWriter csv(csv_file, columns, trace::NumberForm::decimal);
  std::vector<double> row;
  // The layers were mapped over the same two axes, so index k means the same point in each of
  // them, and x and y are taken from one layer.
  for (std::size_t k = 0; k < layers.back().map.size(); ++k) {
    row.assign({layers.back().map[k].x, layers.back().map[k].y});
    for (std::size_t n = 0; n < layers.size(); ++n) {
      // Rotates the order so that the last layer comes first, to match the header: with three
      // layers, n = 0, 1, 2 reads layers 2, 0, 1.
      const analysis::MapPoint& p = layers[n == 0 ? layers.size() - 1 : n - 1].map[k];
      row.insert(row.end(), {p.spectral_radius, p.phase_margin, p.gain_margin, p.modulus_margin});
    }
    // Only a pointer is passed, so the row must hold exactly as many values as there are columns:
    // 2 + 4 for each layer, which makes 14 with three layers.
    csv.write_row(row.data());
  }
  // Closing flushes the last rows, so a full disk shows in the stream's state only after it.
  csv_file.close();
  if (!csv_file) throw std::runtime_error("cannot write into " + results.temporary().string());
}

// The summary: each layer's stable points, the boundary on a few rows, the checks.
void check_options(const StabilityOptions& o, const analysis::Axis& x, const analysis::Axis& y) {
  require(x.parameter.name != y.parameter.name, "--x and --y must name two different parameters");
  require(o.checks >= 0 && o.checks <= 50, "--checks must be 0 to 50");
  // The offset is a fraction of the crossing's x. Below 1 it keeps the inner check point, x * (1 -
  // offset), above zero for a crossing at a positive x.
  require(o.check_offset > 0.0 && o.check_offset < 1.0, "--check-offset must lie between 0 and 1");
  require(o.check_duration >= 0.1 && o.check_duration <= 100.0, "--check-duration must be 0.1 to 100 s");
  // The outer check point can lie beyond the mapped range, up to x.to * (1 + offset), so that
  // product must be finite too. Without checks the limit does not matter.
  require(o.checks == 0 || std::isfinite(x.to * (1.0 + o.check_offset)),
          "--x-to " + number(x.to) + " leaves no finite check point beyond the boundary: lower it or use --checks 0");
}

// The loads mapped, in the load table's order.
std::vector<plant::LoadKind> chosen_loads(const StabilityOptions& o) {
  std::vector<plant::LoadKind> kinds;
  // Walks the known kinds and not the user's list, so a load named twice is mapped once and the
  // order of the names has no effect.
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
    // Tries the four pairs of range ends for each load. A copy of the stage is changed, so the
    // stage's own values stay as they were set.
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
  // The total covers every load, and done runs on from one load to the next, so the bar fills once
  // for the whole job.
  ProgressBar bar("mapping", static_cast<std::int64_t>(x.points) * y.points * static_cast<std::int64_t>(kinds.size()),
                  o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  std::int64_t done = 0;
  std::vector<Layer> layers;
  std::vector<std::vector<analysis::MapPoint>> load_maps;
  for (const plant::LoadKind kind : kinds) {
    Layer layer{plant::load_kind_name(kind), {kind}, {}, {}, 0};
    layer.map = analysis::stability_map(analysis::with_load(o.setup.stage, kind), x, y,
                                        [&](const plant::PowerStageParameters& stage) {
                                          // The counter is a plain integer without a lock, so this
                                          // callback relies on being called by one thread at a
                                          // time.
                                          bar.update(++done);
                                          return evaluate(stage, table, conditions);
                                        });
    // Copied before the layer is moved into the list on the next line, which would leave its map
    // empty. worst_of() needs the maps side by side.
    load_maps.push_back(layer.map);
    layers.push_back(std::move(layer));
  }
  bar.finish();
  // Goes in after the single loads, because the rest of the code finds the combined layer by its
  // last place. It carries all the kinds, which the radius function below needs.
  layers.push_back({kAllLoads, kinds, analysis::worst_of(load_maps), {}, 0});
  for (Layer& layer : layers) {
    // The worst over the layer's loads: the largest of their largest poles.
    const auto radius = [&](const plant::PowerStageParameters& stage) {
      double largest = 0.0;
      for (const plant::LoadKind kind : layer.kinds) {
        // The load is set anew for each kind, whatever load the stage arrives with. A layer of one
        // load makes one pass; the combined layer is stable only where each of its loads is.
        largest = std::max(largest, pole_radius(analysis::with_load(stage, kind), table, conditions));
      }
      return largest;
    };
    // Besides the finished map, boundary() gets the radius function, so it can ask for the poles
    // at parameter values that are not on the grid.
    layer.boundary = analysis::boundary(layer.map, o.setup.stage, x, y, radius);
    // The comparison adds 1 or 0, and a radius of exactly 1 is left out of the count.
    for (const analysis::MapPoint& p : layer.map) layer.stable_points += p.spectral_radius < 1.0;
  }
  return layers;
}

// One closed-loop run through the controller at a checked point, beside the model's poles there.
nlohmann::json check_point(const StabilityOptions& o, const Layer& layer, const analysis::Axis& x,
                           const analysis::Axis& y, double xv, double yv, const RegulatorTable& table,
                           const analysis::LoopConditions& conditions) {
  // The first kind stands for the layer, which is right for the layers of one load;
  // check_boundaries() does not pass the combined one.
  plant::PowerStageParameters stage = analysis::with_load(o.setup.stage, layer.kinds.front());
  x.parameter.set(stage, xv);
  y.parameter.set(stage, yv);
  // Checked again because a point moved off the boundary can lie outside the range whose corners
  // were checked before the map.
  plant::check_parameters(stage, 1, o.setup.dt);
  const double radius = pole_radius(stage, table, conditions);
  // A controller of its own for every run, so no state is carried from one check to the next.
  const FreshController controller(o.setup.controller);
  plant::BuiltinEngine engine;
  const analysis::ClosedLoopGrowth run =
      analysis::closed_loop_growth(controller.entry(), engine, stage, o.setup.inputs, o.setup.dt, o.check_duration);
  // Two separate verdicts are compared: the model's poles, and whether the simulated run stayed
  // stable. A radius of 1.02 agrees with a run that is not stable and disagrees with one that is.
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
  // Leaves out the combined layer, since a run is made under one load at a time.
  for (std::size_t l = 0; l + 1 < layers.size(); ++l) {
    std::vector<analysis::BoundaryPoint> crossings;
    for (const analysis::BoundaryPoint& b : layers[l].boundary) {
      // The check points are moved along x with y held, so crossings found along y do not serve
      // here.
      if (b.along_x) crossings.push_back(b);
    }
    // Limited by the number of crossings, so no crossing is checked twice. A load with no
    // boundary, or --checks 0, gives no runs.
    const int rows = std::min<int>(o.checks, static_cast<int>(crossings.size()));
    for (int r = 0; r < rows; ++r) {
      // Spreads the rows evenly from the first crossing to the last: 9 crossings and 3 rows give
      // the indices 0, 4 and 8. A single row takes the middle one, which also avoids a division by
      // zero.
      const std::size_t index = rows == 1 ? crossings.size() / 2 : r * (crossings.size() - 1) / (rows - 1);
      const analysis::BoundaryPoint& b = crossings[index];
      // One run on either side: a crossing at x = 1.5e-3 with an offset of 0.05 is checked at
      // 1.425e-3 and 1.575e-3, both on the same row.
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
    // Evaluated afresh and not looked up in the map, because the stage's own values need not fall
    // on a grid point or even inside the ranges.
    analysis::MapPoint own = evaluate(analysis::with_load(o.setup.stage, layers[l].kinds.front()), table, conditions);
    // evaluate() does not set the coordinates, and point_json() writes them.
    own.x = x.parameter.get(o.setup.stage);
    own.y = y.parameter.get(o.setup.stage);
    // Stored as a map of one point, so that worst_of() can combine the loads here just as it does
    // for the full maps.
    own_maps.push_back({own});
  }
  // front() relies on at least one load, which chosen_loads() has made sure of.
  const analysis::MapPoint own_worst = analysis::worst_of(own_maps).front();
  nlohmann::json layer_json = nlohmann::json::object();
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const Layer& layer = layers[l];
    // The combined layer has no entry in own_maps; its point is the worst over the loads.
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
  nlohmann::json json = o.setup.json();
  // The setup describes a single load, which would mislead beside a map of several, so the list of
  // mapped loads takes its place.
  json.erase("load");
  json["loads"] = nlohmann::json::array();
  for (const plant::LoadKind kind : kinds)
    json["loads"].push_back(load_json(analysis::with_load(o.setup.stage, kind).load));
  json["x"] = axis_json(x);
  json["y"] = axis_json(y);
  json["points"] = layers.back().map.size();
  json["layers"] = std::move(layer_json);
  json["stable_points"] = layers.back().stable_points;  // under every load
  // The combined layer's results are repeated at the top level. They are read back from the stored
  // layers, so this must come after layer_json has been moved in.
  json["boundary"] = json["layers"][kAllLoads]["boundary"];
  json["stage_point"] = json["layers"][kAllLoads]["stage_point"];
  json["checks"] = {{"offset", o.check_offset},
                    {"duration_s", o.check_duration},
                    {"runs", std::move(checks)},
                    {"disagreements", disagreements}};
  return json;
}

}  // namespace

// Takes the options by value because the setup's load is overwritten and its check completes the
// stage.
StabilityAnalysis run_stability_analysis(StabilityOptions o) {
  // An empty list leaves the setup's load as it is and is refused later by chosen_loads().
  if (!o.loads.empty()) o.setup.load = o.loads.front();  // the setup's own check judges the first load mapped
  o.setup.check();
  StabilityAnalysis result;
  result.x = make_axis(o.x, "x");
  result.y = make_axis(o.y, "y");
  // References into the result, so result must stay where it is while they are in use.
  const analysis::Axis& x = result.x;
  const analysis::Axis& y = result.y;
  check_options(o, x, y);
  const std::vector<plant::LoadKind> kinds = chosen_loads(o);
  check_corners(o, kinds, x, y);
  const tuning::ComputedTable table(o.setup.controller.tuning());
  const analysis::LoopConditions conditions = o.setup.conditions();
  // Set up only after every option, axis and corner has been accepted, so a bad option does not
  // get as far as the results.
  ResultsFolder results(o.output, {"stability.csv", "stability.json", "stability.png", report::kReportFile});

  result.layers = map_layers(o, kinds, x, y, table.table(), conditions);
  write_csv(results, x, y, result.layers);
  nlohmann::json checks = check_boundaries(o, result.layers, x, y, table.table(), conditions);
  // Counted before the checks are moved into the JSON below. A disagreement is a result for the
  // caller to judge and does not stop the run.
  for (const auto& c : checks) result.disagreements += !c["agrees"].get<bool>();
  result.json =
      stability_json(o, kinds, x, y, result.layers, layers_json(o, result.layers, x, y, table.table(), conditions),
                     std::move(checks), result.disagreements);
  results.write_file("stability.json", result.json.dump(2) + "\n");
  // At this point stability.json is written and the layers and counts are complete, but
  // result.folder is still empty.
  if (o.on_mapped) o.on_mapped(result);
  if (!o.no_plots) draw_plots(o.python, "plot_stability.py", {results.temporary().string()});
  // Takes both paths, because the files are still in the temporary folder while the results will
  // end up under the final one.
  if (!o.no_report) report::write_report_beside_results(results.temporary(), results.path());
  // The last step that can change the results folder: an exception in the figures or the report
  // leaves it uncalled.
  results.commit();
  result.folder = results.path();
  return result;
}

}  // namespace quorvane::workbench
