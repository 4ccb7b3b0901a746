// Exact text form of trace numbers and the trace reader's errors.
#include "number_format.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "background_csv_writer.h"
#include "trace_csv.h"

namespace quorvane::trace {
namespace {

// Writes each value in both forms, parses the text and compares bits. NaN has its own checks
// below, since its sign is not kept and its bits need not return.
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
      // A value not in the list, so a parser that reports success without storing a result is
      // caught.
      double back = 1234.0;
      ASSERT_TRUE(parse_double(text, back)) << text;
      // Compares bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
      EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
  }
  EXPECT_EQ(format_double_decimal(0.1), "0.1");  // shortest: no trailing digits of the binary value
  EXPECT_EQ(format_double_decimal(1e23), "1e+23");
  double nan_back = 0.0;
  EXPECT_EQ(format_double(std::numeric_limits<double>::quiet_NaN()), "nan");
  // The sign of a NaN is dropped in the hexadecimal form, so both signs give the same text.
  EXPECT_EQ(format_double(-std::numeric_limits<double>::quiet_NaN()), "nan");
  // Parsing accepts other capitals than the "nan" that is written.
  ASSERT_TRUE(parse_double("NaN", nan_back));
  EXPECT_TRUE(std::isnan(nan_back));
}

TEST(NumberFormat, WritesTheShortestHexForm) {
  // 3 is 1.5 times 2, and 1.5 is 1.8 in hexadecimal, hence 0x1.8p+1.
  EXPECT_EQ(format_double(3.0), "0x1.8p+1");
  EXPECT_EQ(format_double(-0.0), "-0x0p+0");
  EXPECT_EQ(format_double(1.0), "0x1p+0");
  // Subnormals keep a leading 0 and the exponent -1022. The 1 in the 13th hexadecimal place is
  // 2^-52, which gives 2^-1074 in all.
  EXPECT_EQ(format_double(std::numeric_limits<double>::denorm_min()), "0x0.0000000000001p-1022");
}

// How rows were formatted before they were written into one buffer: a
// string per value. CsvWriter must give the same bytes.
std::string string_per_value(double value, NumberForm form) {
  if (form == NumberForm::decimal) {
    std::array<char, 32> digits{};
    // Without a format argument to_chars gives the shortest text that reads back to the same
    // double, at most 24 characters, so 32 are enough.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), result.ptr);
  }
  // Handled before the digits, since "0x" must not precede nan or inf.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 40> digits{};
  // to_chars writes no "0x". The magnitude is formatted alone so that the sign can go before the
  // prefix, as in -0x1p+0.
  const auto result =
      std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value), std::chars_format::hex);
  // signbit rather than a comparison with 0, which would lose the sign of -0.0.
  return (std::signbit(value) ? "-0x" : "0x") + std::string(digits.data(), result.ptr);
}

// Edge cases, then doubles of every exponent from random bit patterns.
std::vector<double> awkward_values() {
  using limits = std::numeric_limits<double>;
  // Mixes signed zeros, subnormals, limits, infinities and NaNs with sizes around which the
  // decimal form may change between plain and exponent notation. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so it is stored as 9007199254740992.
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                1.0 / 3.0,
                                2.0 / 3.0,
                                1e-300,
                                -1e-300,
                                1e300,
                                1e21,
                                1e22,
                                123456789012345678.0,
                                0.30000000000000004,
                                9007199254740993.0,
                                311.12698372208092,
                                -4.9406564584124654e-324,
                                2.2250738585072009e-308,
                                limits::denorm_min(),
                                limits::min(),
                                limits::max(),
                                -limits::max(),
                                limits::epsilon(),
                                1e-5,
                                1e-6,
                                1e-7,
                                123456.0,
                                1e15,
                                1e16,
                                1e17,
                                limits::infinity(),
                                -limits::infinity(),
                                limits::quiet_NaN(),
                                -limits::quiet_NaN()};
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0.0;
    // Copies the raw bits instead of converting the number, so that any exponent can occur,
    // including those of subnormals, infinities and NaNs.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // The shift leaves 52 bits, so the largest value is 2^52 - 1, which a double holds exactly.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 12)));  // integers up to 2^52
  }
  return values;
}

TEST(NumberFormat, RowsAreTheBytesOfOneStringPerValue) {
  const std::vector<double> values = awkward_values();
  constexpr std::size_t kColumns = 7;
  for (const NumberForm form : {NumberForm::decimal, NumberForm::hex}) {
    std::ostringstream written;
    std::string expected = "a,b,c,d,e,f,g\n";
    {
      CsvWriter writer(written, {"a", "b", "c", "d", "e", "f", "g"}, form);
      // Takes whole rows only: 34 listed values and 40000 random ones make 5719 rows of 7, and the
      // one value left over is not written.
      for (std::size_t row = 0; row + kColumns <= values.size(); row += kColumns) {
        writer.write_row(&values[row]);
        for (std::size_t i = 0; i < kColumns; ++i)
          expected += string_per_value(values[row + i], form) + (i + 1 < kColumns ? "," : "\n");
      }
    }
    EXPECT_EQ(written.str(), expected) << (form == NumberForm::hex ? "hex" : "decimal");
  }
}

TEST(NumberFormat, BackgroundWriterGivesTheBytesOfCsvWriter) {
  const std::vector<double> values = awkward_values();
  constexpr std::size_t kColumns = 5;
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  const std::size_t block = BackgroundCsvWriter::kRowsPerBlock;
  // No row, part of a block, one block exactly, and blocks enough for the workers to finish out of order.
  for (const std::size_t rows : {std::size_t{0}, std::size_t{3}, block, 7 * block + block / 2}) {
    for (const unsigned workers : {0u, 1u, 3u}) {  // 0: formatted on the calling thread
      std::ostringstream expected, written;
      // The reference gets the same rows in the same order on the calling thread. It has no
      // closing call, so its rows must already be in the stream when the texts are compared.
      CsvWriter reference(expected, names, NumberForm::decimal);
      {
        BackgroundCsvWriter writer(written, names, NumberForm::decimal, workers);
        for (std::size_t row = 0; row < rows; ++row) {
          // Wraps around so that any number of rows can be drawn from the list, and subtracting
          // kColumns keeps the whole row inside it. With 40034 values the divisor is 40029, so row
          // 8006 starts at 40030 % 40029 = 1 and the values move to other columns on the next
          // pass.
          const double* at = &values[(row * kColumns) % (values.size() - kColumns)];
          writer.write_row(at);
          reference.write_row(at);
        }
        // Must come before written is read, because the workers may still be formatting blocks
        // until then.
        writer.finish();
      }
      EXPECT_EQ(written.str(), expected.str()) << rows << " rows, " << workers << " workers";
    }
  }
}

struct ParseCase {
  const char* text;
  bool ok;
  // Looked at only when ok is true.
  double value;
};

TEST(NumberFormat, ParsesDecimalAndHexAndRefusesTheRest) {
  const double inf = std::numeric_limits<double>::infinity();
  // Blanks around a number and one leading sign are accepted, but text left over after the number
  // is not. "-0X1P-1" is -1 times 2^-1, so -0.5. "1e999" is too large for a double and is refused
  // instead of becoming infinity.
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

// Gives each test one temporary file, which TearDown removes even when an assertion has failed.
class CsvReaderErrors : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    // The name depends on the seed and the test, not on the content, so a second write in the same
    // test replaces the first file and there is only one to remove.
    path_ = (std::filesystem::temp_directory_path() /
             ("quorvane_csv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv"))
                .string();
    // Binary mode keeps "\r\n" and "\n" exactly as given; the temporary stream is closed before
    // the path is returned.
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
    // Asks for the column only to raise the error for a header that lacks it; the index is not
    // used.
    reader.column_index(required_column);
    std::vector<double> row;
    // The rows are thrown away: the loop only drives the reader to the end of the file, so that an
    // error on a late line is raised too.
    while (reader.next_row(row)) {
    }
    return "";
  } catch (const TraceError& error) {
    return error.what();
  }
}

TEST_F(CsvReaderErrors, NamesFileLineAndColumn) {
  // Positions are line and field, both counted from 1, not characters: in "3,x" the x is field 2.
  // A short row points at the first missing field (3:2) and a long one at the first surplus field
  // (2:3).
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
    // Compares the whole message, so the path must come first and nothing may follow the expected
    // end.
    EXPECT_EQ(read_all(path), path + c.message_end) << c.content;
  }
  // The counterpart of the blank line case above: an empty line is an error between rows but
  // accepted after the last one. The row also mixes a hexadecimal value with an infinity that has
  // a blank before it.
  EXPECT_EQ(read_all(write("a,b\r\n1,2\r\n0x1p+0, inf\r\n\r\n")), "") << "CRLF and a closing blank line";
}

TEST(CsvReader, MissingFileIsAClearError) {
  // There is no line to point at here, so the message goes straight from the path to the reason.
  EXPECT_EQ(read_all("/nonexistent/trace.csv"), "/nonexistent/trace.csv: cannot open the file for reading");
}

}  // namespace
}  // namespace quorvane::trace
