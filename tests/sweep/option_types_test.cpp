// Options declared through the typed helper: each keeps the kind of value its
// C++ type takes, whatever CLI11's type name says, in registration order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "option_types.h"

namespace quorvane::cli {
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

TEST(TypedOptions, KindsComeFromTheDeclaredTypes) {
  static_assert(value_kind<double>() == ValueKind::number);
  static_assert(value_kind<std::optional<long>>() == ValueKind::integer);
  CLI::App app{"run"};
  Values v;
  TypedOptions typed(app);
  typed.add("--real", v.real, "");
  typed.add("--single", v.single, "");
  typed.add("-c,--count", v.count, "");
  typed.add("--steps", v.steps, "");
  typed.add("--points", v.points, "");
  typed.add("--name", v.name, "")->check(CLI::IsMember({"open", "resistive"}));
  typed.add("--limit", v.limit, "")->type_name("TEXT");  // a type name that would have read as text
  typed.add("--cycles", v.cycles, "")->type_name("FLOAT");
  const std::vector<std::pair<std::string, ValueKind>> expected = {
      {"real", ValueKind::number},   {"single", ValueKind::number},  {"count", ValueKind::integer},
      {"steps", ValueKind::integer}, {"points", ValueKind::integer}, {"name", ValueKind::text},
      {"limit", ValueKind::number},  {"cycles", ValueKind::integer}};
  ASSERT_EQ(typed.declared().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(typed.declared()[i].name, expected[i].first);
    EXPECT_EQ(typed.declared()[i].kind, expected[i].second) << expected[i].first;
  }
  // The options are CLI11's own: they parse into the values as ever.
  app.parse(std::vector<std::string>{"2.5", "--limit", "9", "--count", "open", "--name"});
  EXPECT_EQ(v.name, "open");
  EXPECT_EQ(v.count, 9);
  EXPECT_EQ(v.limit, 2.5);
  EXPECT_EQ(&typed.command(), &app);
}

}  // namespace
}  // namespace quorvane::cli
