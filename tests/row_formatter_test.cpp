// A row's text is each value's own text, however the formatter comes by it:
// formatted anew, copied from the row before, or (whole numbers near zero)
// from the texts it formatted the first time it met them.
#include "row_formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "number_format.h"

namespace quorvane::trace {
namespace {

std::string text_of(double value, NumberForm form) {
  return form == NumberForm::hex ? format_double(value) : format_double_decimal(value);
}

TEST(RowFormatter, EveryValueAsItsOwnTextInBothForms) {
  std::vector<double> values = {-0.0,
                                0.0,
                                0.5,
                                -511.5,
                                511.5,
                                512.0,
                                -513.0,
                                1e300,
                                -1e-300,
                                4096.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity(),
                                std::nextafter(1.0, 2.0),
                                std::nextafter(-512.0, 0.0)};
  for (int whole = -600; whole <= 600; ++whole) values.push_back(whole);
  constexpr std::size_t kColumns = 3;
  for (const NumberForm form : {NumberForm::decimal, NumberForm::hex}) {
    RowFormatter formatter(kColumns, form);
    std::vector<char> line(formatter.max_row_bytes());
    // Each value in each column, twice over, and beside the others: every path through the formatter.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        const double row[kColumns] = {values[i], values[(i * 7 + 3) % values.size()], values[i / 2]};
        const char* const begin = line.data();
        const char* const end = formatter.format(row, line.data());
        const std::string expected =
            text_of(row[0], form) + "," + text_of(row[1], form) + "," + text_of(row[2], form) + "\n";
        ASSERT_EQ(std::string(begin, end), expected) << "value " << i << ", pass " << pass;
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::trace
