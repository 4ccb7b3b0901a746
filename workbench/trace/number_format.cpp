/*
 * Turns doubles into text and parses them back. The two write functions fill a caller's buffer and
 * return the end of the text without a terminator; the two string forms wrap them with a local
 * buffer. The parser strips blanks, reads the sign itself, matches the special words, and leaves
 * the rest to from_chars, which must consume every remaining character.
 */
#include "number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quorvane::trace {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

char* write_double(char* out, double value) {
  const auto put = [&out](std::string_view text) {
    for (const char c : text) *out++ = c;
    return out;
  };
  if (std::isnan(value)) return put("nan");
  if (std::isinf(value)) return put(value < 0 ? "-inf" : "inf");
  // signbit rather than value < 0, because -0.0 is not below zero and would lose its sign.
  put(std::signbit(value) ? "-0x" : "0x");
  // `put` has already moved `out` by up to 3 characters ("-0x"), hence the smaller room. to_chars
  // writes no "0x" in hex form, and the sign is already out, hence fabs: 3.0 gives "0x" and then
  // "1.8p+1".
  return std::to_chars(out, out + kMaxDoubleChars - 3, std::fabs(value), std::chars_format::hex).ptr;
}

char* write_double_decimal(char* out, double value) { return std::to_chars(out, out + kMaxDoubleChars, value).ptr; }

std::string format_double(double value) {
  std::array<char, kMaxDoubleChars> text{};
  // Built from a pair of pointers, since the text carries no terminator.
  return std::string(text.data(), write_double(text.data(), value));
}

std::string format_double_decimal(double value) {
  std::array<char, kMaxDoubleChars> text{};
  return std::string(text.data(), write_double_decimal(text.data(), value));
}

bool parse_double(std::string_view text, double& value) {
  text = trim_blanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;

  double magnitude = 0.0;
  if (equals_ignoring_case(text, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else {
    std::chars_format format = std::chars_format::general;
    // from_chars does not accept the "0x" prefix, so it is removed here. A bare "0x" stays in the
    // general format, which stops at the 'x' and so fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      format = std::chars_format::hex;
    }
    // from_chars takes no sign of its own here: it was read above.
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, magnitude, format);
    // Out of range (e.g. "1e999") is refused rather than silently clamped.
    if (result.ec != std::errc() || result.ptr != end) return false;
  }
  // The caller's value is assigned only here, so a failed parse leaves it as it was.
  value = negative ? -magnitude : magnitude;
  return true;
}

// `pattern` must hold exactly one conversion, for a double. Text beyond 63 characters is cut.
std::string format_figure(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace quorvane::trace
