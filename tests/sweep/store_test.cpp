// The sweep store: runs survive a reopen, another plan is refused, merging
// shard stores adds each run once.
#include <gtest/gtest.h>

#include <filesystem>

#include "store.h"

namespace quorvane::sweep {
namespace {

// The tests fill stores in a folder of their own, close them by leaving the scope, and then check
// them through a second opening or a merge into another store. A store is tied to its plan text
// and its shard label, and run numbers identify its rows across files.
const std::vector<Column> kColumns = {
    {"run", ColumnType::integer}, {"L", ColumnType::real}, {"status", ColumnType::text}};

class StoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // There is no TearDown, so the stores of the previous run are still here and would be reopened
    // with their old rows.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_ =
      std::filesystem::path(::testing::TempDir()) /
      (std::string("sweep_store_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(StoreFiles, RunsSurviveAReopenAndAnotherPlanIsRefused) {
  {
    Store store(path("a.sqlite"), kColumns, "plan 1", "");
    // Run 1 is left out and run 2 has an empty cell, to show that gaps in the numbers and missing
    // values both survive the reopen.
    store.insert({{std::int64_t{0}, 1e-3, std::string("pass")}, {std::int64_t{2}, Cell(), std::string("error")}});
  }
  Store again(path("a.sqlite"), kColumns, "plan 1", "");
  EXPECT_EQ(again.done(), (std::set<std::int64_t>{0, 2}));
  const std::vector<Row> rows = again.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<double>(rows[0][1]), 1e-3);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1][1]));
  EXPECT_EQ(count_runs(path("a.sqlite")).not_passed, 1);
  EXPECT_THROW(Store(path("a.sqlite"), kColumns, "plan 2", ""), StoreError);
  // The plan is the right one, but the store was created without a shard, and the label must match
  // too.
  EXPECT_THROW(Store(path("a.sqlite"), kColumns, "plan 1", "0/2"), StoreError);
}

TEST_F(StoreFiles, MergingAddsEachRunOnceAndRefusesAnotherPlan) {
  {
    Store shard0(path("s0.sqlite"), kColumns, "plan", "0/2");
    shard0.insert({{std::int64_t{0}, 1.0, std::string("pass")}, {std::int64_t{2}, 2.0, std::string("fail")}});
    Store shard1(path("s1.sqlite"), kColumns, "plan", "1/2");
    shard1.insert({{std::int64_t{1}, 3.0, std::string("pass")}});
    Store other(path("other.sqlite"), kColumns, "another plan", "0/2");
  }
  Store merged(path("all.sqlite"), kColumns, "plan", "");
  EXPECT_EQ(merged.merge_from(path("s0.sqlite")), 2);
  EXPECT_EQ(merged.merge_from(path("s1.sqlite")), 1);
  // Merging the same shard again is harmless: the result counts rows newly added, and runs 0 and 2
  // are already there.
  EXPECT_EQ(merged.merge_from(path("s0.sqlite")), 0);
  EXPECT_EQ(merged.done(), (std::set<std::int64_t>{0, 1, 2}));
  // Its columns and shard label match those of shard 0, so the plan text alone causes the refusal.
  EXPECT_THROW(merged.merge_from(path("other.sqlite")), StoreError);
  // A missing shard is an error, not an empty store that adds 0 runs.
  EXPECT_THROW(merged.merge_from(path("absent.sqlite")), StoreError);
}

}  // namespace
}  // namespace quorvane::sweep
