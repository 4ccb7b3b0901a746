// Runs an entry of simuser's signature over the checked-in golden input and
// compares its outputs with the golden output, bit for bit (NaN with NaN).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "controller_columns.h"
#include "quorvane_pu.h"
#include "same_value.h"
#include "trace_csv.h"

namespace quorvane::testing {

// `entry` must be in its load state.
inline void expect_golden_trace(simuser_fn* entry, const std::string& dir) {
  trace::CsvReader input(dir + "/sine_tracking_input.csv");
  trace::CsvReader expected(dir + "/sine_tracking_output.csv");
  std::size_t input_columns[QUORVANE_PU_INPUTS];
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) input_columns[i] = input.column_index(trace::kInputNames[i]);
  const std::size_t dt_column = input.column_index("dt");
  // The reference model names its columns itself: they must be the header's.
  const std::vector<std::string> output_names = trace::with_output_names({"t"});
  ASSERT_EQ(expected.columns(), output_names);

  std::vector<double> in_row, expected_row;
  std::size_t k = 0;
  int mismatches = 0;
  while (input.next_row(in_row)) {
    ASSERT_TRUE(expected.next_row(expected_row)) << "golden output ends at row " << k;
    double in[QUORVANE_PU_INPUTS];
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) in[i] = in_row[input_columns[i]];
    const double dt = in_row[dt_column];
    const double t = static_cast<double>(k) * dt;
    double out[QUORVANE_PU_OUTPUTS];
    entry(t, dt, in, out);
    EXPECT_TRUE(trace::same_value(t, expected_row[0])) << "t at row " << k;
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) {
      if (!trace::same_value(out[j], expected_row[static_cast<std::size_t>(j) + 1])) {
        if (++mismatches <= 10) {
          ADD_FAILURE() << output_names[static_cast<std::size_t>(j) + 1] << " at row " << k << ": got " << out[j]
                        << ", golden " << expected_row[static_cast<std::size_t>(j) + 1];
        }
      }
    }
    ++k;
  }
  EXPECT_FALSE(expected.next_row(expected_row)) << "golden output is longer than the input";
  EXPECT_EQ(k, 3000u);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace quorvane::testing
