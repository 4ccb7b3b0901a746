#include "stability_command.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "exit_status.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_options.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "parent_watch.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "results_folder.h"
#include "stability_grid.h"
#include "trace_csv.h"

namespace quorvane::cli {
namespace {

constexpr auto& number = trace::format_double_decimal;
constexpr int kMarginPoints = 1500;  // frequency grid of each map point's margins
const double kUnset = std::numeric_limits<double>::quiet_NaN();

struct AxisOptions {
  std::string name;
  double from = kUnset, to = kUnset;  // default: the parameter's own range (L and C)
  int points = 41;
};

struct StabilityOptions {
  LoopSetup setup;
  std::string output = "runs/stability";
  AxisOptions x{"L"}, y{"C"};
  int checks = 3;               // boundary rows checked by closed-loop runs
  double check_offset = 0.15;   // relative distance of the checked points from the boundary along x
  double check_duration = 0.6;  // [s]
  std::string python = kDefaultPython;
  bool no_plots = false;
  bool quiet = false;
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
  return axis;
}

analysis::MapPoint evaluate(const plant::PowerStageParameters& stage, const RegulatorTable& table,
                            const analysis::LoopConditions& conditions) {
  analysis::MapPoint p;
  const analysis::LoopModel model(stage, table, conditions);
  p.spectral_radius = model.spectral_radius();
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

void run_stability(StabilityOptions o) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  o.setup.check();
  const analysis::Axis x = make_axis(o.x, "x");
  const analysis::Axis y = make_axis(o.y, "y");
  require(x.parameter.name != y.parameter.name, "--x and --y must name two different parameters");
  require(o.checks >= 0 && o.checks <= 50, "--checks must be 0 to 50");
  require(o.check_offset > 0.0 && o.check_offset < 1.0, "--check-offset must lie between 0 and 1");
  require(o.check_duration >= 0.1 && o.check_duration <= 100.0, "--check-duration must be 0.1 to 100 s");
  // Every point's values pass the engines' own check before the map starts.
  for (const double xv : {x.from, x.to}) {
    for (const double yv : {y.from, y.to}) {
      plant::PowerStageParameters corner = o.setup.stage;
      x.parameter.set(corner, xv);
      y.parameter.set(corner, yv);
      plant::check_parameters(corner, 1, o.setup.dt);
    }
  }
  const analysis::ComputedTable table(o.setup.controller.tuning());
  const analysis::LoopConditions conditions = o.setup.conditions();
  ResultsFolder results(o.output, {"stability.csv", "stability.json", "stability.png"});

  ProgressBar bar("mapping", static_cast<std::int64_t>(x.points) * y.points,
                  o.quiet ? ProgressBar::Shown::never : ProgressBar::Shown::on_terminal);
  std::int64_t done = 0;
  const std::vector<analysis::MapPoint> map =
      analysis::stability_map(o.setup.stage, x, y, [&](const plant::PowerStageParameters& stage) {
        bar.update(++done);
        return evaluate(stage, table.table(), conditions);
      });
  bar.finish();
  std::ofstream csv_file(results.file("stability.csv"), std::ios::binary);
  trace::CsvWriter csv(
      csv_file,
      {x.parameter.name, y.parameter.name, "spectral_radius", "phase_margin_deg", "gain_margin_dB", "modulus_margin"},
      trace::NumberForm::decimal);
  int stable_points = 0;
  for (const analysis::MapPoint& p : map) {
    const double row[] = {p.x, p.y, p.spectral_radius, p.phase_margin, p.gain_margin, p.modulus_margin};
    csv.write_row(row);
    stable_points += p.spectral_radius < 1.0;
  }
  csv_file.close();
  if (!csv_file) throw std::runtime_error("cannot write into " + results.temporary().string());

  // Closed-loop runs on both sides of the boundary, on rows spread over the crossings.
  const auto crossings = analysis::boundary_crossings(map, x, y);
  nlohmann::json checks = nlohmann::json::array();
  int disagreements = 0;
  const int rows = std::min<int>(o.checks, static_cast<int>(crossings.size()));
  for (int r = 0; r < rows; ++r) {
    const std::size_t index = rows == 1 ? crossings.size() / 2 : r * (crossings.size() - 1) / (rows - 1);
    const auto [xb, yb] = crossings[index];
    for (const double side : {-1.0, 1.0}) {
      plant::PowerStageParameters stage = o.setup.stage;
      const double xv = xb * (1.0 + side * o.check_offset);
      x.parameter.set(stage, xv);
      y.parameter.set(stage, yb);
      plant::check_parameters(stage, 1, o.setup.dt);
      const double radius = analysis::LoopModel(stage, table.table(), conditions).spectral_radius();
      const FreshController controller(o.setup.controller);
      plant::BuiltinEngine engine;
      const analysis::ClosedLoopGrowth run =
          analysis::closed_loop_growth(controller.entry(), engine, stage, o.setup.inputs, o.setup.dt, o.check_duration);
      const bool agrees = (radius < 1.0) == run.stable;
      disagreements += !agrees;
      checks.push_back({{x.parameter.name, xv},
                        {y.parameter.name, yb},
                        {"spectral_radius", radius},
                        {"model_stable", radius < 1.0},
                        {"run_stable", run.stable},
                        {"agrees", agrees},
                        {"early_rms_error_V", json_figure(run.early_rms_error)},
                        {"late_rms_error_V", json_figure(run.late_rms_error)},
                        {"late_peak_V", json_figure(run.late_peak)}});
    }
  }

  nlohmann::json boundary = nlohmann::json::array();
  for (const auto& [bx, by] : crossings) boundary.push_back({bx, by});
  const analysis::MapPoint own = evaluate(o.setup.stage, table.table(), conditions);
  nlohmann::json json = o.setup.record();
  json["x"] = axis_json(x);
  json["y"] = axis_json(y);
  json["stable_points"] = stable_points;
  json["points"] = map.size();
  json["boundary"] = boundary;
  json["stage_point"] = {
      {x.parameter.name, x.parameter.get(o.setup.stage)}, {y.parameter.name, y.parameter.get(o.setup.stage)},
      {"spectral_radius", own.spectral_radius},           {"phase_margin_deg", json_figure(own.phase_margin)},
      {"gain_margin_dB", json_figure(own.gain_margin)},   {"modulus_margin", own.modulus_margin}};
  json["checks"] = {
      {"offset", o.check_offset}, {"duration_s", o.check_duration}, {"runs", checks}, {"disagreements", disagreements}};
  results.write_file("stability.json", json.dump(2) + "\n");

  if (!o.quiet) {
    std::printf("quorvane stability: %s %s..%s %s by %s %s..%s %s, %d x %d points; %s\n", x.parameter.name.c_str(),
                number(x.from).c_str(), number(x.to).c_str(), x.parameter.unit.c_str(), y.parameter.name.c_str(),
                number(y.from).c_str(), number(y.to).c_str(), y.parameter.unit.c_str(), x.points, y.points,
                o.setup.controller.label().c_str());
    std::printf("  stable at %d of %zu points; the boundary crosses %zu rows\n", stable_points, map.size(),
                crossings.size());
    for (const auto& c : checks) {
      std::printf("  check %s %-10s %s %-10s model %s (poles %.4f), closed loop %s (rms error %.1f -> %.1f V)%s\n",
                  x.parameter.name.c_str(), trace::format_figure("%.4g", c[x.parameter.name].get<double>()).c_str(),
                  y.parameter.name.c_str(), trace::format_figure("%.4g", c[y.parameter.name].get<double>()).c_str(),
                  c["model_stable"].get<bool>() ? "stable" : "unstable", c["spectral_radius"].get<double>(),
                  c["run_stable"].get<bool>() ? "stable" : "unstable",
                  c["early_rms_error_V"].is_null() ? NAN : c["early_rms_error_V"].get<double>(),
                  c["late_rms_error_V"].is_null() ? NAN : c["late_rms_error_V"].get<double>(),
                  c["agrees"].get<bool>() ? "" : "  DISAGREES");
    }
  }
  if (!o.no_plots) draw_plots(o.python, "plot_stability.py", {results.temporary().string()});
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
      "model's closed-loop poles and margins, the boundary drawn, checked by closed-loop runs through the\n"
      "controller on both sides of it. Writes stability.csv, stability.json and stability.png.");
  o->setup.add_options(*c);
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
  c->add_flag("--no-plots", o->no_plots, "write no plot");
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary");
  c->callback([o] { run_stability(*o); });
}

}  // namespace quorvane::cli
