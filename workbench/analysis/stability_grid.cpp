/*
 * Maps loop stability over two stage parameters and locates where it flips. stage_parameter turns
 * an option name into a member pointer, through which axis values are written into a copy of the
 * stage; stability_map hands each copy to the caller's evaluator. worst_of merges maps of one
 * grid, and boundary refines each stability change between neighbouring points by root-finding.
 * The maps are stored with x fastest, an order these functions and their callers have to share.
 */
#include "stability_grid.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace quorvane::analysis {
namespace {

constexpr int kRootBits = 40;  // the root's bracket to 2^(1 - bits) of its value
constexpr std::uintmax_t kRootIterations = 200;

// Row j starts at j times x.points: with 5 points along x, (2, 3) is element 17.
std::size_t index_of(const Axis& x, int i, int j) {
  return static_cast<std::size_t>(j) * static_cast<std::size_t>(x.points) + static_cast<std::size_t>(i);
}

// The root of radius - 1 between a and b, where the radius is ra and rb (on opposite sides of 1).
double pole_on_the_circle(const std::function<double(double)>& radius, double a, double b, double ra, double rb) {
  // toms748_solve reads its limit from this variable and overwrites it with the count used, hence
  // a fresh copy per call.
  std::uintmax_t iterations = kRootIterations;
  const auto bracket =
      boost::math::tools::toms748_solve([&](double v) { return radius(v) - 1.0; }, a, b, ra - 1.0, rb - 1.0,
                                        boost::math::tools::eps_tolerance<double>(kRootBits), iterations);
  return 0.5 * (bracket.first + bracket.second);
}

}  // namespace

// One of `filter` and `load` has to be non-null. A load value goes into both the first and the
// stepped load, so a load step does not undo the varied value.
void StageParameter::set(plant::PowerStageParameters& stage, double value) const {
  if (filter != nullptr) {
    stage.*filter = value;
  } else {
    stage.load.*load = value;
    stage.stepped_load.*load = value;
  }
}

double StageParameter::get(const plant::PowerStageParameters& stage) const {
  return filter != nullptr ? stage.*filter : stage.load.*load;
}

StageParameter stage_parameter(const std::string& name) {
  using Stage = plant::PowerStageParameters;
  using Load = plant::LoadParameters;
  if (name == "L") return {name, "H", &Stage::L, nullptr};
  if (name == "C") return {name, "F", &Stage::C, nullptr};
  if (name == "R-L") return {name, "ohm", &Stage::R_L, nullptr};
  if (name == "load-R") return {name, "ohm", nullptr, &Load::R};
  if (name == "load-L") return {name, "H", nullptr, &Load::L};
  throw std::invalid_argument("unknown stage parameter \"" + name + "\": the map varies L, C, R-L, load-R or load-L");
}

int first_bad_grid_point(const Axis& axis) {
  for (int i = 0; i < axis.points; ++i) {
    // A single-point axis divides 0 by 0 in at(), so index 0 comes back as bad; a falling range
    // fails at index 1.
    const double value = axis.at(i);
    if (!std::isfinite(value) || (i > 0 && !(value > axis.at(i - 1)))) return i;
  }
  return -1;
}

plant::PowerStageParameters with_load(plant::PowerStageParameters stage, plant::LoadKind kind) {
  stage.load.kind = kind;
  stage.stepped_load.kind = kind;
  return stage;
}

std::vector<MapPoint> stability_map(const plant::PowerStageParameters& stage, const Axis& x, const Axis& y,
                                    const std::function<MapPoint(const plant::PowerStageParameters&)>& evaluate) {
  std::vector<MapPoint> map;
  for (int j = 0; j < y.points; ++j) {
    for (int i = 0; i < x.points; ++i) {
      plant::PowerStageParameters point = stage;
      x.parameter.set(point, x.at(i));
      y.parameter.set(point, y.at(j));
      MapPoint p = evaluate(point);
      p.x = x.at(i);
      p.y = y.at(j);
      map.push_back(p);
    }
  }
  return map;
}

std::vector<MapPoint> worst_of(const std::vector<std::vector<MapPoint>>& maps) {
  if (maps.empty()) return {};
  std::vector<MapPoint> worst = maps.front();
  for (std::size_t m = 1; m < maps.size(); ++m) {
    if (maps[m].size() != worst.size()) throw std::invalid_argument("the maps' grids differ");
    for (std::size_t k = 0; k < worst.size(); ++k) {
      MapPoint& w = worst[k];
      const MapPoint& p = maps[m][k];
      w.spectral_radius = std::max(w.spectral_radius, p.spectral_radius);
      // fmin returns the other operand when one is NaN: a missing phase margin in one map and 40
      // in another give 40.
      w.phase_margin = std::fmin(w.phase_margin, p.phase_margin);
      w.gain_margin = std::fmin(w.gain_margin, p.gain_margin);
      w.modulus_margin = std::fmin(w.modulus_margin, p.modulus_margin);
    }
  }
  return worst;
}

std::vector<BoundaryPoint> boundary(const std::vector<MapPoint>& map, const plant::PowerStageParameters& stage,
                                    const Axis& x, const Axis& y,
                                    const std::function<double(const plant::PowerStageParameters&)>& spectral_radius) {
  if (map.size() != index_of(x, 0, y.points)) throw std::invalid_argument("the map does not hold the axes' grid");
  std::vector<BoundaryPoint> points;
  for (const bool along_x : {true, false}) {
    // The last column has no neighbour along x and the last row none along y: a 3 by 2 grid has 4
    // row edges and 3 column edges.
    for (int j = 0; j < y.points - (along_x ? 0 : 1); ++j) {
      for (int i = 0; i < x.points - (along_x ? 1 : 0); ++i) {
        const MapPoint& a = map[index_of(x, i, j)];
        const MapPoint& b = map[index_of(x, i + (along_x ? 1 : 0), j + (along_x ? 0 : 1))];
        const bool a_stable = a.spectral_radius < 1.0;
        // A radius of exactly 1 counts as unstable, so an edge from 0.98 to 1 qualifies while one
        // from 1 to 1.02 does not.
        if (a_stable == (b.spectral_radius < 1.0)) continue;
        const auto radius = [&](double v) {
          plant::PowerStageParameters point = stage;
          x.parameter.set(point, along_x ? v : a.x);
          y.parameter.set(point, along_x ? a.y : v);
          return spectral_radius(point);
        };
        const double low = along_x ? a.x : a.y;
        const double high = along_x ? b.x : b.y;
        // The map's radii serve as the function values at the bracket's ends, so `spectral_radius`
        // has to yield the same figure the map was filled with, or the ends may not enclose a
        // root.
        const double root = pole_on_the_circle(radius, low, high, a.spectral_radius, b.spectral_radius);
        points.push_back({along_x ? root : a.x, along_x ? a.y : root, i, j, along_x, a_stable});
      }
    }
  }
  return points;
}

}  // namespace quorvane::analysis
