/*
 * Registers the stability subcommand, runs its analysis and prints the result as text. The
 * callback passes the parsed options to run_stability, which hooks print_summary into the analysis
 * unless quiet is set, then reports the folder and turns any disagreement between model and
 * closed-loop checks into ChecksFailed. The summary draws on two sources that must match: the
 * layers give the map and its boundary points, while the JSON, looked up by layer and parameter
 * name, gives this stage's own verdict and the check runs.
 */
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
#include "design_options.h"
#include "exit_status.h"
#include "load_kinds.h"
#include "loop_figures.h"
#include "loop_margins.h"
#include "loop_measurement.h"
#include "loop_setup.h"
#include "number_format.h"
#include "option_checks.h"
#include "parameter_check.h"
#include "parent_watch.h"
#include "plot_runner.h"
#include "progress_bar.h"
#include "regulator_response.h"
#include "results_folder.h"
#include "run_options.h"
#include "stage_json.h"
#include "stability_analysis.h"
#include "stability_grid.h"
#include "trace_csv.h"

namespace quorvane::cli {

using namespace workbench;
namespace {

constexpr auto& number = trace::format_double_decimal;
constexpr int kSummaryRows = 6;  // rows of the boundary printed in the summary

// Collects the crossings that lie along x on grid row j, each marked with the side that is stable.
// With a scale of 1000, a crossing at 0.001 that is stable below reads "<1"; several are parted by
// spaces, and a row without any gives "-".
std::string row_text(const Layer& layer, int j, double scale) {
  std::string text;
  for (const analysis::BoundaryPoint& b : layer.boundary) {
    if (!b.along_x || b.j != j) continue;
    text +=
        (text.empty() ? "" : " ") + std::string(b.stable_below ? "<" : ">") + trace::format_figure("%.5g", b.x * scale);
  }
  return text.empty() ? "-" : text;
}

// The last layer is taken to be the one for all loads together, so the list of loads in the
// heading stops one short of it. Writing the test as l + 1 < size also keeps an empty vector from
// wrapping the unsigned size below zero.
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
    // A row may be crossed more than once, so a row counts only when it differs from the one
    // before: crossings on rows 3, 3 and 4 count as 2. This holds only while equal rows stand next
    // to each other.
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
  // Rows are gathered in ascending order and once each, however many layers cross them, so the
  // table below can index them evenly.
  for (int j = 0; j < y.points; ++j) {
    bool any = false;
    for (const Layer& layer : layers) {
      for (const analysis::BoundaryPoint& b : layer.boundary) any = any || (b.along_x && b.j == j);
    }
    if (any) crossed.push_back(j);
  }
  // The same units choose both the scale for the values and the unit text in the heading, so the
  // two must be changed together.
  const double xs = display_scale(x.parameter.unit), ys = display_scale(y.parameter.unit);
  if (!crossed.empty()) {
    std::printf("  boundary %s [%s] (< stable below, > stable above) at %s [%s]:\n", x.parameter.name.c_str(),
                display_unit(x.parameter.unit), y.parameter.name.c_str(), display_unit(y.parameter.unit));
    std::printf("    %10s", y.parameter.name.c_str());
    for (const Layer& layer : layers) std::printf(" %-12s", layer.name.c_str());
    std::printf("\n");
    const int shown = std::min<int>(kSummaryRows, static_cast<int>(crossed.size()));
    for (int r = 0; r < shown; ++r) {
      // Spreads the printed rows evenly and includes the first and last crossed row. With 11
      // crossed rows and 6 shown, the indices are 0, 2, 4, 6, 8 and 10; with 9 they are 0, 1, 3,
      // 4, 6 and 8, as the division rounds down. A single row takes the other branch, which avoids
      // dividing by zero.
      const int j = crossed[shown == 1 ? crossed.size() / 2 : r * (crossed.size() - 1) / (shown - 1)];
      std::printf("    %10s", trace::format_figure("%.5g", y.at(j) * ys).c_str());
      for (const Layer& layer : layers) std::printf(" %-12s", row_text(layer, j, xs).c_str());
      std::printf("\n");
    }
  }
  // An rms error may be null in the JSON, and reading null as a double would throw, so it is
  // printed as NaN instead. The two parameter values are stored under the parameters' own names.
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

void run_stability(const StabilityOptions& o) {
  loader::watch_run_from_parent();  // an _exit inside the library is then seen, and its debris removed
  // The caller's options are const, so the hook is set on a copy. The hook refers to the caller's
  // object, which outlives the analysis call.
  StabilityOptions options = o;
  if (!o.quiet) {
    options.on_mapped = [&o](const StabilityAnalysis& r) { print_summary(o, r.x, r.y, r.layers, r.json); };
  }
  const StabilityAnalysis result = run_stability_analysis(options);
  if (!o.quiet) std::printf("results in %s\n", result.folder.string().c_str());
  // Thrown after the folder has been printed, and the message repeats the folder, so it is named
  // even in quiet mode.
  if (result.disagreements > 0) {
    throw ChecksFailed(std::to_string(result.disagreements) +
                       " closed-loop check(s) disagree with the model (results in " + result.folder.string() + ")");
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
  add_stability_options(*c, *o);
  c->add_flag("-q,--quiet", o->quiet, "print neither progress nor the summary");
  // Holding the shared pointer keeps the options alive until parsing fills them and the callback
  // runs.
  c->callback([o] { run_stability(*o); });
}

}  // namespace quorvane::cli
