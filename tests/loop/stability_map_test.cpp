// The stability map: its boundary against the model's own largest pole, found
// here by plain bisection, under each load and under all of them; the worst of
// several loads; and grids that doubles cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "loop_model.h"
#include "stability_grid.h"

namespace quorvane {
namespace {

constexpr double kAgreement = 1e-3;  // relative: the map's boundary against the model's

double radius_of(const plant::PowerStageParameters& stage) {
  return analysis::LoopModel(stage, kLibraryTable, analysis::LoopConditions{}).spectral_radius();
}

// The tool's default stage and load values (the rl load's 0.1 H too), under this load.
plant::PowerStageParameters default_stage(plant::LoadKind kind) {
  plant::PowerStageParameters stage;
  stage.load.L = 0.1;
  return analysis::with_load(stage, kind);
}

// The stage with this load at L [H] and C [F].
plant::PowerStageParameters stage_at(plant::LoadKind kind, double L, double C) {
  plant::PowerStageParameters stage = default_stage(kind);
  stage.L = L;
  stage.C = C;
  return stage;
}

// Where the largest pole reaches 1 between low and high (stable at low), by bisection to 1e-12.
template <typename Radius>
double bisected_root(const Radius& radius, double low, double high) {
  EXPECT_LT(radius(low), 1.0);
  EXPECT_GE(radius(high), 1.0);
  while (high - low > 1e-12 * high) {
    const double middle = 0.5 * (low + high);
    (radius(middle) < 1.0 ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

const analysis::Axis kL{analysis::stage_parameter("L"), 0.5e-3, 2.5e-3, 41};  // the default map's axes
const analysis::Axis kC{analysis::stage_parameter("C"), 10e-6, 50e-6, 41};
const plant::LoadKind kLoads[] = {plant::LoadKind::open, plant::LoadKind::resistive, plant::LoadKind::rl};

// Each load's map and boundary on the default axes (the poles only), and the worst over the three.
struct Maps {
  std::vector<std::vector<analysis::MapPoint>> load;
  std::vector<std::vector<analysis::BoundaryPoint>> load_boundary;
  std::vector<analysis::MapPoint> all;
  std::vector<analysis::BoundaryPoint> all_boundary;
};

double worst_radius(const plant::PowerStageParameters& stage) {
  double largest = 0.0;
  for (const plant::LoadKind kind : kLoads) largest = std::max(largest, radius_of(analysis::with_load(stage, kind)));
  return largest;
}

const Maps& default_maps() {
  static const Maps maps = [] {
    Maps m;
    const auto poles = [](const plant::PowerStageParameters& stage) {
      analysis::MapPoint p;
      p.spectral_radius = radius_of(stage);
      return p;
    };
    for (const plant::LoadKind kind : kLoads) {
      const plant::PowerStageParameters stage = default_stage(kind);
      m.load.push_back(analysis::stability_map(stage, kL, kC, poles));
      m.load_boundary.push_back(analysis::boundary(m.load.back(), stage, kL, kC, radius_of));
    }
    m.all = analysis::worst_of(m.load);
    m.all_boundary = analysis::boundary(m.all, default_stage(plant::LoadKind::open), kL, kC, worst_radius);
    return m;
  }();
  return maps;
}

// The boundary's crossing along L on the row of C (a grid row), or NaN.
double crossing_at(const std::vector<analysis::BoundaryPoint>& boundary, double C) {
  for (const analysis::BoundaryPoint& b : boundary) {
    if (b.along_x && std::abs(b.y - C) < 1e-3 * C) return b.x;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

TEST(StabilityMap, BoundaryOfEachLoadIsTheModelsOwn) {
  const Maps& maps = default_maps();
  for (std::size_t k = 0; k < std::size(kLoads); ++k) {
    for (const double C : {22e-6, 30e-6, 36e-6, 45e-6, 47e-6, 50e-6}) {
      if (kLoads[k] == plant::LoadKind::resistive && C < 23e-6) continue;  // stable over the whole row
      const double L = crossing_at(maps.load_boundary[k], C);
      const double model =
          bisected_root([&](double l) { return radius_of(stage_at(kLoads[k], l, C)); }, kL.from, kL.to);
      EXPECT_NEAR(L / model, 1.0, kAgreement) << plant::load_kind_name(kLoads[k]) << " load, C " << C;
    }
  }
}

TEST(StabilityMap, BoundaryAlongTheColumnsIsTheModelsOwn) {
  // The crossings along C, which draw the boundary between the rows, at two columns of L.
  const Maps& maps = default_maps();
  for (const double L : {1.5e-3, 2.0e-3}) {
    double C = std::numeric_limits<double>::quiet_NaN();
    for (const analysis::BoundaryPoint& b : maps.load_boundary[1]) {
      if (!b.along_x && std::abs(b.x - L) < 1e-3 * L) C = b.y;
    }
    const double model =
        bisected_root([&](double c) { return radius_of(stage_at(plant::LoadKind::resistive, L, c)); }, kC.from, kC.to);
    EXPECT_NEAR(C / model, 1.0, kAgreement) << "resistive load, L " << L;
  }
}

TEST(StabilityMap, AllLoadsTogetherExcludeWhatAnyOneFails) {
  // At C 40 uF and L 1.1 mH the open load is unstable and the resistive one stable: all loads together are not.
  const Maps& maps = default_maps();
  const double C = 40e-6, L = 1.1e-3;
  ASSERT_GE(radius_of(stage_at(plant::LoadKind::open, L, C)), 1.0);
  ASSERT_LT(radius_of(stage_at(plant::LoadKind::resistive, L, C)), 1.0);
  const std::size_t at = 30 * 41 + 12;  // C row 30 (40 uF), L column 12 (1.1 mH)
  ASSERT_NEAR(maps.all[at].x, L, 1e-12);
  ASSERT_NEAR(maps.all[at].y, C, 1e-15);
  EXPECT_GE(maps.all[at].spectral_radius, 1.0);
  // Its boundary is the nearest of the loads' ones on every row: below 1.1 mH here, at the open load's.
  const double all = crossing_at(maps.all_boundary, C);
  EXPECT_LT(all, L);
  EXPECT_NEAR(all, crossing_at(maps.load_boundary[0], C), kAgreement * all);
  EXPECT_GT(crossing_at(maps.load_boundary[1], C), L);
  int stable_under_all = 0;
  for (std::size_t p = 0; p < maps.all.size(); ++p) {
    bool each = true;
    for (const auto& load : maps.load) each = each && load[p].spectral_radius < 1.0;
    EXPECT_EQ(maps.all[p].spectral_radius < 1.0, each) << "point " << p;
    stable_under_all += each;
  }
  int stable_resistive = 0;
  for (const analysis::MapPoint& p : maps.load[1]) stable_resistive += p.spectral_radius < 1.0;
  EXPECT_LT(stable_under_all, stable_resistive);
}

TEST(StabilityMap, WorstOfTakesTheLargestPoleAndTheLeastMargins) {
  const double none = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // radius, phase margin (NaN: no gain crossover), gain margin (inf: none), modulus margin
  const std::vector<analysis::MapPoint> a = {{0, 0, 0.99, 40.0, inf, 0.5}, {1, 0, 1.01, none, 6.0, 0.2}};
  const std::vector<analysis::MapPoint> b = {{0, 0, 0.98, none, 3.0, 0.7}, {1, 0, 0.97, 20.0, inf, 0.4}};
  const std::vector<analysis::MapPoint> worst = analysis::worst_of({a, b});
  ASSERT_EQ(worst.size(), 2u);
  EXPECT_EQ(worst[0].spectral_radius, 0.99);
  EXPECT_EQ(worst[0].phase_margin, 40.0);
  EXPECT_EQ(worst[0].gain_margin, 3.0);
  EXPECT_EQ(worst[0].modulus_margin, 0.5);
  EXPECT_EQ(worst[1].spectral_radius, 1.01);
  EXPECT_EQ(worst[1].phase_margin, 20.0);
  EXPECT_EQ(worst[1].gain_margin, 6.0);
  EXPECT_EQ(worst[1].modulus_margin, 0.2);
  EXPECT_THROW(analysis::worst_of({a, {b.front()}}), std::invalid_argument);
}

TEST(StabilityMap, GridsThatDoublesCannotHold) {
  struct Case {
    double from, to;
    int points;
    int first_bad;  // -1: every point finite and distinct
  };
  const analysis::StageParameter R = analysis::stage_parameter("load-R");
  for (const Case c : {Case{0.5e-3, 2.5e-3, 41, -1}, Case{1.0, 1e308, 41, 2}, Case{1.0, 1e308, 2, -1},
                       Case{1.0, 1.7e308, 3, 2}, Case{1e-3, 1e-3 * (1.0 + 1e-15), 41, 1}}) {
    EXPECT_EQ(analysis::first_bad_grid_point({R, c.from, c.to, c.points}), c.first_bad)
        << c.from << " .. " << c.to << " in " << c.points;
  }
}

}  // namespace
}  // namespace quorvane
