// Options declared through the typed helper: each keeps the kind of value its
// C++ type takes, whatever CLI11's type name says, its unit, its default and
// its choices, in registration order; and the run options' table built so.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "option_table.h"
#include "run_options.h"

namespace quorvane::workbench {
namespace {

struct Values {
  double real = 0.5;
  float single = 0.25F;
  int count = 3;
  long steps = 50;
  std::int64_t points = 7;
  std::string name = "resistive";
  std::optional<double> limit;
  std::optional<int> cycles;
};

TEST(TypedOptions, KindsUnitsAndDefaultsComeFromTheDeclarations) {
  static_assert(value_kind<double>() == ValueKind::number);
  static_assert(value_kind<std::optional<long>>() == ValueKind::integer);
  CLI::App app{"run"};
  Values v;
  TypedOptions typed(app);
  typed.add("--real", v.real, "V", "a voltage");
  typed.add("--single", v.single, "", "");
  typed.add("-c,--count", v.count, "", "");
  typed.add("--steps", v.steps, "", "");
  typed.add("--points", v.points, "", "");
  typed.add_choice("--name", v.name, {"open", "resistive"}, "a load");
  typed.add_without_default("--limit", v.limit, "A", "")->type_name("TEXT");  // a type name that would read as text
  typed.add_without_default("--cycles", v.cycles, "", "")->type_name("FLOAT");
  const std::vector<std::pair<std::string, ValueKind>> expected = {
      {"real", ValueKind::number},   {"single", ValueKind::number},  {"count", ValueKind::integer},
      {"steps", ValueKind::integer}, {"points", ValueKind::integer}, {"name", ValueKind::text},
      {"limit", ValueKind::number},  {"cycles", ValueKind::integer}};
  const std::vector<DeclaredOption>& rows = typed.declared();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].first);
    EXPECT_EQ(rows[i].kind, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(rows[0].unit, "V");
  EXPECT_EQ(rows[0].value, "0.5");
  EXPECT_EQ(app.get_option("--real")->get_description(), "a voltage [V]");
  EXPECT_EQ(rows[5].choices, (std::vector<std::string>{"open", "resistive"}));
  EXPECT_EQ(rows[5].value, "resistive");
  EXPECT_FALSE(rows[6].value.has_value());
  // The options are CLI11's own: they parse into the values as ever, and check the choices.
  app.parse(std::vector<std::string>{"2.5", "--limit", "9", "--count", "open", "--name"});
  EXPECT_EQ(v.name, "open");
  EXPECT_EQ(v.count, 9);
  EXPECT_EQ(v.limit, 2.5);
  EXPECT_THROW(app.parse(std::vector<std::string>{"short", "--name"}), CLI::ValidationError);
  EXPECT_EQ(&typed.command(), &app);
}

// The run options' table: every option a row, found by name, with the unit of a physical value
// and the default a fresh RunOptions has.
TEST(RunOptionTable, HoldsEveryRunOptionWithItsUnitAndDefault) {
  CLI::App app{"run"};
  RunOptions options;
  add_run_options(app, options);
  std::size_t registered = 0;
  for (const CLI::Option* option : app.get_options()) registered += option->get_lnames().empty() ? 0 : 1;
  EXPECT_EQ(run_option_table().size() + 1, registered);  // and --help
  struct Case {
    const char* name;
    ValueKind kind;
    const char* unit;
    std::optional<std::string> value;
  };
  for (const Case& c : std::vector<Case>{{"fsw", ValueKind::number, "Hz", "10000"},
                                         {"C", ValueKind::number, "F", "2e-05"},
                                         {"load-L", ValueKind::number, "H", "0.1"},
                                         {"decimation", ValueKind::integer, "", "50"},
                                         {"il-max", ValueKind::number, "A", std::nullopt},
                                         {"load", ValueKind::text, "", "resistive"}}) {
    const DeclaredOption* row = run_option(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->kind, c.kind) << c.name;
    EXPECT_EQ(row->unit, c.unit) << c.name;
    EXPECT_EQ(row->value, c.value) << c.name;
  }
  EXPECT_FALSE(run_option("load")->choices.empty());
  EXPECT_EQ(run_option("output"), nullptr);  // where results go is not the run's own
  EXPECT_EQ(run_option("no-such-option"), nullptr);
}

}  // namespace
}  // namespace quorvane::workbench
