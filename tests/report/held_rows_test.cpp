// The rows a run holds for its page: the kept columns in the page's order,
// block after block, and nothing at all past the most it may hold.
#include <gtest/gtest.h>

#include <vector>

#include "held_waveform_rows.h"

namespace quorvane::workbench {
namespace {

TEST(HeldWaveformRows, KeepsTheNamedColumnsOfEveryRowUpToItsLimit) {
  const std::vector<std::string> row_columns = {"t", "vref", "vo", "pwm1"};
  // Rows of 4 values: t = r, vref = 10 r, vo = 100 r, pwm1 = r % 2.
  const auto rows = [](std::size_t from, std::size_t count) {
    std::vector<double> values;
    for (std::size_t r = from; r < from + count; ++r) {
      const double x = static_cast<double>(r);
      values.insert(values.end(), {x, 10 * x, 100 * x, static_cast<double>(r % 2)});
    }
    return values;
  };
  HeldWaveformRows held(row_columns, {"t", "vo", "i_load", "vref"}, "waveforms.csv", 5);
  held.read_rows(rows(0, 2).data(), 2);
  held.read_rows(rows(2, 3).data(), 3);
  ASSERT_NE(held.table(), nullptr);
  const report::Table& table = *held.table();
  EXPECT_EQ(table.file, "waveforms.csv");
  EXPECT_EQ(table.names, (std::vector<std::string>{"t", "vo", "vref"}));  // i_load is not among the rows
  EXPECT_EQ(table.column("t"), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(table.column("vo"), (std::vector<double>{0, 100, 200, 300, 400}));
  EXPECT_EQ(table.column("vref"), (std::vector<double>{0, 10, 20, 30, 40}));
  held.read_rows(rows(5, 1).data(), 1);  // a sixth row: past the limit, the page reads the file
  EXPECT_EQ(held.table(), nullptr);
  held.read_rows(rows(6, 1).data(), 1);
  EXPECT_EQ(held.table(), nullptr);
}

}  // namespace
}  // namespace quorvane::workbench
