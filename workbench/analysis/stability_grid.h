// A map of the loop's stability over two power-stage parameters: the grid,
// each point's model figures under each load, and the boundary, found by
// root-finding on the model between the grid points where stability changes.
// Small and separate from its uses, so that a sweep can drive it.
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

// The first grid index whose value is not finite or not above the one before
// (a range too wide or too narrow for doubles), or -1 if every value is good.
int first_bad_grid_point(const Axis& axis);

struct MapPoint {
  double x = 0.0, y = 0.0;
  double spectral_radius = 0.0;  // largest closed-loop pole magnitude: below 1 is stable
  double phase_margin = 0.0;     // [deg], NaN without a gain crossover
  double gain_margin = 0.0;      // [dB], infinity if none
  double modulus_margin = 0.0;   // least |1 + L|
};

// The stage with its load (before and after any step) of this kind, the load's values kept.
plant::PowerStageParameters with_load(plant::PowerStageParameters stage, plant::LoadKind kind);

// Every grid point, x fastest, by `evaluate` on the stage with both parameters set.
std::vector<MapPoint> stability_map(const plant::PowerStageParameters& stage, const Axis& x, const Axis& y,
                                    const std::function<MapPoint(const plant::PowerStageParameters&)>& evaluate);

// The worst of several maps of one grid, point by point: the largest pole
// magnitude and the least of each margin (a margin that is absent, NaN, counts as none).
std::vector<MapPoint> worst_of(const std::vector<std::vector<MapPoint>>& maps);

// A point where the largest pole magnitude is 1, between two neighbouring grid
// points of a row (along x) or a column (along y).
struct BoundaryPoint {
  double x = 0.0, y = 0.0;
  int i = 0, j = 0;          // the grid point on the edge's lower side: (i, j) to (i + 1, j) or (i, j + 1)
  bool along_x = true;       // on a row; otherwise on a column
  bool stable_below = true;  // the side of the lower value is the stable one
};

// Every place on the grid's edges where stability changes, each found by
// root-finding (TOMS 748) on `spectral_radius` - 1 between the edge's two
// points, to about 1e-12 of the value: along x on every row, then along y on
// every column. `spectral_radius` is evaluated on the stage with both
// parameters set; `map` is the grid's own values (x fastest).
std::vector<BoundaryPoint> boundary(const std::vector<MapPoint>& map, const plant::PowerStageParameters& stage,
                                    const Axis& x, const Axis& y,
                                    const std::function<double(const plant::PowerStageParameters&)>& spectral_radius);

}  // namespace quorvane::analysis
