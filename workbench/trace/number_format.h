// Exact text form of doubles in trace files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::trace {

// Room for any double in either form below ("-0x1.fffffffffffffp+1023" and
// "-2.2250738585072014e-308" are the longest, 24 characters) [chars].
constexpr std::size_t kMaxDoubleChars = 32;

// The forms below written at `out` (kMaxDoubleChars of room), without
// allocating; returns the end of the text. For rows of many values.
char* write_double(char* out, double value);
char* write_double_decimal(char* out, double value);

// How a CsvWriter writes its numbers; both read back as the same double.
enum class NumberForm {
  hex,      // format_double: the same text on every platform, for traces
  decimal,  // format_double_decimal: for spreadsheets and plots
};

// Shortest hexadecimal floating point ("0x1.8p+1", "-0x0p+0"), or "nan", "inf", "-inf".
// Reading it back gives the same double; the text is the same on every platform.
std::string format_double(double value);

// Shortest decimal text that reads back as the same double ("0.1", "1e-06",
// "nan", "-inf"): what a spreadsheet or numpy expects.
std::string format_double_decimal(double value);

// One value in a printf pattern ("%.2f V"), for messages and tables.
std::string format_figure(const char* pattern, double value);

// Decimal or hexadecimal floating point, "nan", "inf", "infinity" (any case, optional sign).
// Surrounding blanks are allowed; anything else makes it fail.
bool parse_double(std::string_view text, double& value);

}  // namespace quorvane::trace
