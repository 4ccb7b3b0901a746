/*
 * Compares two output streams call by call and turns the result into text. compare_streams walks
 * the calls that both streams have and fills a StreamComparison with counts and the position of
 * the first difference. describe looks the two values up again at that position, so it needs the
 * same streams that were compared.
 */
#include "streams/stream_compare.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controller_columns.h"

namespace quorvane::firmware {
namespace {

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The bit pattern and the value: "0x3ff0000000000000 (1)".
std::string bits_and_value(double value) {
  char text[64];
  // 17 significant digits tell any two finite doubles apart; the longest text, 45 characters, fits
  // the buffer.
  std::snprintf(text, sizeof text, "0x%016" PRIx64 " (%.17g)", bits_of(value), value);
  return text;
}

}  // namespace

StreamComparison compare_streams(const OutputStream& expected, const OutputStream& actual) {
  StreamComparison result;
  const StreamHeader& e = expected.header;
  const StreamHeader& a = actual.header;
  // Record counts are compared besides the header's calls, a field that streams built in memory
  // may leave at 0.
  result.same_shape = e.calls == a.calls && e.flags == a.flags && e.contador == a.contador &&
                      e.direccion == a.direccion && expected.records.size() == actual.records.size();
  // With 100 and 90 records, 90 calls are checked, and same_shape, already false, keeps the
  // comparison from passing.
  const std::size_t calls =
      expected.records.size() < actual.records.size() ? expected.records.size() : actual.records.size();
  result.calls = calls;
  for (std::size_t k = 0; k < calls; ++k) {
    bool call_differs = false;
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) {
      const double x = expected.records[k].out[j], y = actual.records[k].out[j];
      if (std::isnan(x) && std::isnan(y)) {
        ++result.nan_outputs;
        if (bits_of(x) != bits_of(y)) ++result.nan_bits_differ;
      }
      // A call counts once however many of its slots differ. If slots 2 and 5 of the first record
      // differ, first_call becomes 1, first_slot 2 and differing_calls 1.
      if (!same_output(x, y) && !call_differs) {
        call_differs = true;
        if (result.first_call == 0) {
          result.first_call = k + 1;
          result.first_slot = j;
        }
      }
    }
    if (call_differs) ++result.differing_calls;
  }
  return result;
}

std::string describe(const StreamComparison& c, const OutputStream& expected, const OutputStream& actual) {
  std::string text;
  if (!c.same_shape) {
    text += "the streams differ in shape: " + std::to_string(expected.records.size()) + " against " +
            std::to_string(actual.records.size()) + " calls, or another start\n";
  }
  text += std::to_string(c.calls) + " calls compared, " + std::to_string(c.differing_calls) + " differ; " +
          std::to_string(c.nan_outputs) + " outputs NaN in both, " + std::to_string(c.nan_bits_differ) +
          " of them with other NaN bits (allowed)\n";
  if (c.first_call != 0) {
    const std::size_t k = c.first_call - 1;
    const auto slot = static_cast<std::size_t>(c.first_slot);
    const double x = expected.records[k].out[slot], y = actual.records[k].out[slot];
    text += "first difference: call " + std::to_string(c.first_call) + ", " + trace::kOutputNames[slot] +
            ": expected " + bits_and_value(x) + ", got " + bits_and_value(y) + "\n";
  }
  return text;
}

}  // namespace quorvane::firmware
