// The stability map as a call: over two power-stage parameters, the loop
// model's closed-loop poles and margins under each linear load and under all
// of them together, each boundary found by root-finding between grid points,
// checked by closed-loop runs through the controller on both sides of it;
// into a results folder (stability.csv, stability.json, stability.png).
//
// Bad options throw std::invalid_argument naming the option; checks that
// disagree with the model are a result (`disagreements`), not an exception.
#pragma once

#include <filesystem>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "load_kinds.h"
#include "loop_setup.h"
#include "plot_runner.h"
#include "stability_grid.h"

namespace quorvane::workbench {

constexpr const char* kAllLoads = "all";  // the layer of the worst over the loads

struct AxisOptions {
  std::string name;
  // Default: the parameter's own range (L and C).
  double from = std::numeric_limits<double>::quiet_NaN(), to = std::numeric_limits<double>::quiet_NaN();
  int points = 41;
};

struct StabilityAnalysis;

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
  bool no_report = false;  // no report.html
  bool quiet = false;      // no progress bar
  // Called once stability.json is written, before the figure is drawn.
  std::function<void(const StabilityAnalysis&)> on_mapped;
};

// One layer of the map: the loop under one load, or under all of them (the worst at each point).
struct Layer {
  std::string name;  // the load's kind, or kAllLoads
  std::vector<plant::LoadKind> kinds;
  std::vector<analysis::MapPoint> map;
  std::vector<analysis::BoundaryPoint> boundary;
  int stable_points = 0;
};

struct StabilityAnalysis {
  analysis::Axis x, y;
  std::vector<Layer> layers;  // each load's, then kAllLoads
  nlohmann::json json;        // stability.json
  int disagreements = 0;      // closed-loop checks that disagree with the model
  std::filesystem::path folder;
};

StabilityAnalysis run_stability_analysis(StabilityOptions options);

// An axis' values as shown: henries in mH, farads in uF.
inline double display_scale(const std::string& unit) { return unit == "H" ? 1e3 : unit == "F" ? 1e6 : 1.0; }
inline const char* display_unit(const std::string& unit) {
  return unit == "H" ? "mH" : unit == "F" ? "uF" : unit.c_str();
}

}  // namespace quorvane::workbench
