// The load-kind table: each kind once, each name once and back, and the kinds
// it marks linear exactly the ones the loop's linear model takes.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "load_kinds.h"
#include "loop_model.h"
#include "stability_grid.h"

namespace quorvane {
namespace {

// insert().second is false for a value already in the set, which is how a repeated kind, name or
// condition fails. Each row is also looked up from name to kind and back.
TEST(LoadKinds, EveryKindOnceByItsOwnName) {
  std::set<plant::LoadKind> kinds;
  std::set<std::string> names, conditions;
  for (const plant::LoadKindRow& row : plant::kLoadKinds) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(kinds.insert(row.kind).second);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_EQ(plant::load_kind_named(row.name), row.kind);
    EXPECT_STREQ(plant::load_kind_name(row.kind), row.name);
    // Restricted to the linear set, the lookup must return an empty optional for a row not marked
    // linear.
    EXPECT_EQ(plant::load_kind_named(row.name, plant::LoadSet::linear).has_value(), row.linear);
    EXPECT_EQ(plant::is_linear(row.kind), row.linear);
    EXPECT_STREQ(plant::load_condition_name(row.kind), row.condition);
    EXPECT_TRUE(conditions.insert(row.condition).second);
  }
  // Every kind of the enumeration is in the table.
  for (const plant::LoadKind kind :
       {plant::LoadKind::open, plant::LoadKind::resistive, plant::LoadKind::rl, plant::LoadKind::nonlinear}) {
    // The enumerators are written out by hand, as C++ cannot list them here; a new kind must be
    // added above for this check to cover it.
    EXPECT_EQ(kinds.count(kind), 1U) << static_cast<int>(kind);
  }
  // Unknown and empty names give an empty optional, not an exception.
  EXPECT_FALSE(plant::load_kind_named("capacitive").has_value());
  EXPECT_FALSE(plant::load_kind_named("").has_value());
}

TEST(LoadKinds, LinearOnesAreTheOnesTheLoopModelTakes) {
  for (const plant::LoadKindRow& row : plant::kLoadKinds) {
    SCOPED_TRACE(row.name);
    plant::PowerStageParameters stage;
    stage.load.L = 0.1;
    stage = analysis::with_load(stage, row.kind);
    // Wrapped in a lambda so that the constructor runs inside the EXPECT macros; the model itself
    // is thrown away.
    const auto model = [&] { analysis::LoopModel(stage, kLibraryTable, analysis::LoopConditions{}); };
    if (row.linear) {
      EXPECT_NO_THROW(model());
    } else {
      EXPECT_THROW(model(), std::invalid_argument);
    }
  }
}

// The caller's conjunction goes only before the last name, with commas between the others. The
// expected strings also fix the order of the names, so reordering the table can fail this test.
TEST(LoadKinds, ListsForHelpTexts) {
  EXPECT_EQ(plant::load_kind_list(plant::LoadSet::linear, " and "), "open, resistive and rl");
  EXPECT_EQ(plant::load_kind_list(plant::LoadSet::all, " or "), "nonlinear, open, resistive or rl");
  EXPECT_EQ(plant::load_kind_parameters(plant::LoadSet::linear), "--load-R, --load-L");
  EXPECT_EQ(plant::load_kind_names(plant::LoadSet::linear).size(), plant::load_kinds(plant::LoadSet::linear).size());
}

}  // namespace
}  // namespace quorvane
