// Output streams compared under the controller's bit contract: every output
// that is not NaN has the same bits; a NaN matches any NaN (its sign and
// payload depend on the platform and on the compiler's operand order).
#pragma once

#include <cstdint>
#include <string>

#include "streams/stream_file.h"
#include "same_value.h"

namespace quorvane::firmware {

// True when a and b are the same under the contract.
inline constexpr auto& same_output = trace::same_value;

struct StreamComparison {
  std::uint64_t calls = 0;            // calls compared
  std::uint64_t differing_calls = 0;  // calls with an output outside the contract
  std::uint64_t first_call = 0;       // 1-based; 0: none differs
  int first_slot = -1;                // QUORVANE_PU_OUT_* of the first difference
  std::uint64_t nan_outputs = 0;      // outputs that are NaN in both
  std::uint64_t nan_bits_differ = 0;  // of those, with different bits (allowed)
  bool same_shape = true;             // same header (count, flags, preset)

  bool passed() const { return same_shape && differing_calls == 0; }
};

StreamComparison compare_streams(const OutputStream& expected, const OutputStream& actual);

// What the comparison found, in a few lines; the first difference with both bit patterns.
std::string describe(const StreamComparison& comparison, const OutputStream& expected, const OutputStream& actual);

}  // namespace quorvane::firmware
