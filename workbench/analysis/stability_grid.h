// A map of the loop's stability over two power-stage parameters: the grid,
// each point's model figures, and the boundary's crossings along the first
// axis. Small and separate from its uses, so that a sweep can drive it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "power_stage.h"

namespace quorvane::analysis {

// A parameter of the stage that a map can vary, by its option name.
struct StageParameter {
  std::string name;                                       // "L", "C", "R-L", "load-R", "load-L"
  std::string unit;                                       // "H", "F", "ohm"
  double plant::PowerStageParameters::*filter = nullptr;  // a filter value, or
  double plant::LoadParameters::*load = nullptr;          // a value of the (first) load
  void set(plant::PowerStageParameters& stage, double value) const;
  double get(const plant::PowerStageParameters& stage) const;
};

// Throws std::invalid_argument naming the known parameters.
StageParameter stage_parameter(const std::string& name);

struct Axis {
  StageParameter parameter;
  double from = 0.0, to = 0.0;  // the range, linearly spaced
  int points = 2;
  double at(int i) const { return from + (to - from) * i / (points - 1); }
};

struct MapPoint {
  double x = 0.0, y = 0.0;
  double spectral_radius = 0.0;  // largest closed-loop pole magnitude: below 1 is stable
  double phase_margin = 0.0;     // [deg], NaN without a gain crossover
  double gain_margin = 0.0;      // [dB], infinity if none
  double modulus_margin = 0.0;   // least |1 + L|
};

// Every grid point, x fastest, by `evaluate` on the stage with both parameters set.
std::vector<MapPoint> stability_map(const plant::PowerStageParameters& stage, const Axis& x, const Axis& y,
                                    const std::function<MapPoint(const plant::PowerStageParameters&)>& evaluate);

// Where the spectral radius crosses 1 along x, on each row that has a
// crossing (the first one), interpolated linearly: {x, y} pairs.
std::vector<std::pair<double, double>> boundary_crossings(const std::vector<MapPoint>& map, const Axis& x,
                                                          const Axis& y);

}  // namespace quorvane::analysis
