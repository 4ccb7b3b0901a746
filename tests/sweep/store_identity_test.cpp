// A store's plan identity: the files a plan names are part of it (a changed
// one is refused by name), and a store of an earlier version gains the
// columns added since, while one with other columns is refused. An
// interrupted run is stored but not done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "plan.h"
#include "store.h"

namespace quorvane::sweep {
namespace {

// The tests open the same SQLite file several times with different column lists and plan texts,
// and check which openings succeed and what the refusals say. A Store is closed by the end of its
// scope before the next one opens the file, so what is checked has gone through the disk. These
// columns are what an older store holds; kColumns is the current list, and the step from one to
// the other is the upgrade under test.
const std::vector<Column> kEarlierColumns = {
    {"run", ColumnType::integer}, {"L", ColumnType::real}, {"status", ColumnType::text}};
// The earlier columns in the same order with one added at the end, so the indices of the old cells
// stay valid after an upgrade.
const std::vector<Column> kColumns = {{"run", ColumnType::integer},
                                      {"L", ColumnType::real},
                                      {"status", ColumnType::text},
                                      {"input_files", ColumnType::text}};

class StoreIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an aborted run with the same name and process id may have left; a store found
    // there would be reopened instead of created.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // The test's name and the process id keep apart both parallel tests and parallel runs of the
  // whole suite.
  std::filesystem::path folder_ =
      std::filesystem::path(::testing::TempDir()) /
      (std::string("sweep_identity_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
       std::to_string(getpid()));
};

// The message of the StoreError that `open` throws ("" when none).
template <typename Open>
std::string refusal(Open open) {
  // Only a StoreError becomes a message; another exception passes through and fails the test.
  try {
    open();
  } catch (const StoreError& e) {
    return e.what();
  }
  return "";
}

TEST(PlanIdentity, TheDigestsOfItsFilesArePartOfItsText) {
  Plan plan;
  plan.axes.push_back({"L", {Value{true, 1e-3, ""}}, std::nullopt, 2});
  const std::string without = plan.canonical_text();
  EXPECT_EQ(without.find("files"), std::string::npos) << "a plan naming no file keeps its earlier text";
  plan.file_digests["t.json"] = "aa";
  const std::string with_a = plan.canonical_text();
  plan.file_digests["t.json"] = "bb";
  EXPECT_NE(with_a, without);
  // The same file name with another digest must give another text, or a changed file would go
  // unnoticed.
  EXPECT_NE(plan.canonical_text(), with_a);
  EXPECT_NE(with_a.find("\"t.json\":\"aa\""), std::string::npos) << with_a;
}

TEST_F(StoreIdentity, AChangedFileIsRefusedByName) {
  const std::string then = R"({"axes":[],"files":{"a.json":"11","t.json":"aa"}})";
  // Differs from the text above only in the digest of t.json, so the message must pick that file
  // and not a.json.
  const std::string now = R"({"axes":[],"files":{"a.json":"11","t.json":"bb"}})";
  { Store store(path("s.sqlite"), kColumns, then, ""); }
  // Both ways to detect another plan, opening the store and the check by path alone, must give the
  // same explanation.
  for (const std::string& message : {refusal([&] { Store store(path("s.sqlite"), kColumns, now, ""); }),
                                     refusal([&] { refuse_another_plan(path("s.sqlite"), now); })}) {
    EXPECT_NE(message.find("the file t.json has changed since the runs in the sweep store"), std::string::npos)
        << message;
    EXPECT_NE(message.find("SHA-256 aa then, bb now"), std::string::npos) << message;
  }
  // Another plan is still named as such, whatever its files.
  const std::string other = refusal([&] { Store store(path("s.sqlite"), kColumns, R"({"axes":[1]})", ""); });
  EXPECT_NE(other.find("holds the results of another plan"), std::string::npos) << other;
  // The refused openings must leave the store as it was, still usable with its own plan.
  EXPECT_NO_THROW(Store(path("s.sqlite"), kColumns, then, ""));
}

TEST_F(StoreIdentity, AStoreWithoutDigestsOfItsPlansFilesIsRefused) {
  { Store store(path("s.sqlite"), kEarlierColumns, R"({"axes":[]})", ""); }
  // The stored text has no files entry, so there is no old digest to compare. The refusal names
  // the file and says what was not recorded, instead of claiming that it changed.
  const std::string message =
      refusal([&] { Store store(path("s.sqlite"), kColumns, R"({"axes":[],"files":{"t.json":"aa"}})", ""); });
  EXPECT_NE(message.find("did not record the SHA-256 of the files its plan names (t.json)"), std::string::npos)
      << message;
}

TEST_F(StoreIdentity, AnEarlierStoreGainsTheNewColumnsAndKeepsItsRuns) {
  {
    Store earlier(path("s.sqlite"), kEarlierColumns, "plan", "");
    earlier.insert({{std::int64_t{0}, 1e-3, std::string("pass")}});
  }
  // Opening with the longer list adds input_files to the existing table; the plan text is the
  // same, so nothing else stands in the way.
  Store store(path("s.sqlite"), kColumns, "plan", "");
  store.insert({{std::int64_t{1}, 2e-3, std::string("fail"), std::string(R"({"t.json":"aa"})")}});
  const std::vector<Row> rows = store.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<double>(rows[0][1]), 1e-3);
  // The run stored before the upgrade has no value in the new column and reads back as an empty
  // cell, not as an empty text.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[0][3]));
  EXPECT_EQ(std::get<std::string>(rows[1][3]), R"({"t.json":"aa"})");
  EXPECT_EQ(count_runs(path("s.sqlite")).runs, 2);
}

TEST_F(StoreIdentity, AStoreWithOtherColumnsIsRefused) {
  { Store earlier(path("s.sqlite"), {{"run", ColumnType::integer}, {"R", ColumnType::real}}, "plan", ""); }
  // R is not among the current columns, so adding columns cannot turn this table into the expected
  // one.
  const std::string message = refusal([&] { Store store(path("s.sqlite"), kColumns, "plan", ""); });
  EXPECT_NE(message.find("was written by another version of quorvane (its columns differ)"), std::string::npos)
      << message;
}

TEST_F(StoreIdentity, AnInterruptedRunIsStoredButNotDone) {
  Store store(path("s.sqlite"), kColumns, "plan", "");
  store.insert({{std::int64_t{0}, 1.0, std::string("pass"), Cell()},
                {std::int64_t{1}, 2.0, std::string("interrupted"), Cell()},
                {std::int64_t{2}, 3.0, std::string("error"), Cell()}});
  // Run 1 is left out, so a resumed sweep takes it up again. An error counts as done: that run
  // came to an end.
  EXPECT_EQ(store.done(), (std::set<std::int64_t>{0, 2}));
  EXPECT_EQ(store.rows().size(), 3u);
  const StoreCounts counts = count_runs(path("s.sqlite"));
  // The interrupted run is in neither count: runs are 0 and 2, and only the error did not pass.
  // The file is read by path while the store is still open, so inserted rows must already be
  // visible there.
  EXPECT_EQ(counts.runs, 2);
  EXPECT_EQ(counts.not_passed, 1);
  // Its rerun replaces it.
  store.insert({{std::int64_t{1}, 2.0, std::string("fail"), Cell()}});
  // Inserting run 1 again replaces its row instead of failing on the duplicate number. Not passed
  // are then the error of run 2 and the new fail of run 1.
  EXPECT_EQ(store.done(), (std::set<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(count_runs(path("s.sqlite")).not_passed, 2);
}

}  // namespace
}  // namespace quorvane::sweep
