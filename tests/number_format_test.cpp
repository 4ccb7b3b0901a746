// Exact text form of trace numbers and the trace reader's errors.
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "trace_csv.h"

namespace quorvane::trace {
namespace {

TEST(NumberFormat, RoundTripsEveryKindOfDouble) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           3.0,
                           -1.5,
                           0.1,
                           1e-5,
                           311.0 * std::sin(0.3),
                           0.1 + 0.2,
                           1.0 / 3.0,
                           1e23,  // "%.17g" gives 9.9999999999999992e+22; the shortest form is 1e+23
                           std::nextafter(1.0, 2.0),
                           -std::numeric_limits<double>::epsilon(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()};
  // Both forms a trace is written in: hexadecimal, and decimal (replay --decimal, waveforms.csv).
  for (auto* format : {&format_double, &format_double_decimal}) {
    for (double v : values) {
      const std::string text = format(v);
      double back = 1234.0;
      ASSERT_TRUE(parse_double(text, back)) << text;
      EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
  }
  EXPECT_EQ(format_double_decimal(0.1), "0.1");  // shortest: no trailing digits of the binary value
  EXPECT_EQ(format_double_decimal(1e23), "1e+23");
  double nan_back = 0.0;
  EXPECT_EQ(format_double(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(format_double(-std::numeric_limits<double>::quiet_NaN()), "nan");
  ASSERT_TRUE(parse_double("NaN", nan_back));
  EXPECT_TRUE(std::isnan(nan_back));
}

TEST(NumberFormat, WritesTheShortestHexForm) {
  EXPECT_EQ(format_double(3.0), "0x1.8p+1");
  EXPECT_EQ(format_double(-0.0), "-0x0p+0");
  EXPECT_EQ(format_double(1.0), "0x1p+0");
  EXPECT_EQ(format_double(std::numeric_limits<double>::denorm_min()), "0x0.0000000000001p-1022");
}

struct ParseCase {
  const char* text;
  bool ok;
  double value;
};

TEST(NumberFormat, ParsesDecimalAndHexAndRefusesTheRest) {
  const double inf = std::numeric_limits<double>::infinity();
  const ParseCase cases[] = {
      {"311", true, 311.0},    {" -2.5e-3 ", true, -2.5e-3},
      {"+7", true, 7.0},       {"0x1.8p+1", true, 3.0},
      {"-0X1P-1", true, -0.5}, {"-inf", true, -inf},
      {"Infinity", true, inf}, {"1e999", false, 0},
      {"", false, 0},          {"abc", false, 0},
      {"1.0x", false, 0},      {"--1", false, 0},
      {"0x", false, 0},        {"1,2", false, 0},
      {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    double value = 0.0;
    EXPECT_EQ(parse_double(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

class CsvReaderErrors : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    path_ = (std::filesystem::temp_directory_path() /
             ("quorvane_csv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv"))
                .string();
    std::ofstream(path_, std::ios::binary) << content;
    return path_;
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

// Reads the whole file; returns the error message, or "" when it reads cleanly.
std::string read_all(const std::string& path, const char* required_column = "a") {
  try {
    CsvReader reader(path);
    reader.column_index(required_column);
    std::vector<double> row;
    while (reader.next_row(row)) {
    }
    return "";
  } catch (const TraceError& error) {
    return error.what();
  }
}

TEST_F(CsvReaderErrors, NamesFileLineAndColumn) {
  struct Case {
    const char* content;
    const char* message_end;  // what follows the path
  } cases[] = {
      {"a,b\n1,2\n3,x\n", ":3:2: \"x\" in column \"b\" is not a number"},
      {"a,b\n1,2\n3\n", ":3:2: row has 1 fields, the header has 2"},
      {"a,b\n1,2,3\n", ":2:3: row has 3 fields, the header has 2"},
      {"b,c\n1,2\n", ":1: missing column \"a\" in the header"},
      {"a,b,a\n1,2,3\n", ":1:3: column \"a\" appears twice in the header"},
      {"", ":1: the file is empty, a header line is missing"},
      {"a,b\n1,2\n\n3,4\n", ":3: blank line inside the data"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.content);
    EXPECT_EQ(read_all(path), path + c.message_end) << c.content;
  }
  EXPECT_EQ(read_all(write("a,b\r\n1,2\r\n0x1p+0, inf\r\n\r\n")), "") << "CRLF and a closing blank line";
}

TEST(CsvReader, MissingFileIsAClearError) {
  EXPECT_EQ(read_all("/nonexistent/trace.csv"), "/nonexistent/trace.csv: cannot open the file for reading");
}

}  // namespace
}  // namespace quorvane::trace
