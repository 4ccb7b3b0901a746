#include "stability_grid.h"

#include <stdexcept>

namespace quorvane::analysis {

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

std::vector<std::pair<double, double>> boundary_crossings(const std::vector<MapPoint>& map, const Axis& x,
                                                          const Axis& y) {
  std::vector<std::pair<double, double>> crossings;
  for (int j = 0; j < y.points; ++j) {
    for (int i = 1; i < x.points; ++i) {
      const std::size_t at =
          static_cast<std::size_t>(j) * static_cast<std::size_t>(x.points) + static_cast<std::size_t>(i);
      const MapPoint& a = map[at - 1];
      const MapPoint& b = map[at];
      if ((a.spectral_radius < 1.0) != (b.spectral_radius < 1.0)) {
        const double share = (1.0 - a.spectral_radius) / (b.spectral_radius - a.spectral_radius);
        crossings.emplace_back(a.x + share * (b.x - a.x), a.y);
        break;
      }
    }
  }
  return crossings;
}

}  // namespace quorvane::analysis
