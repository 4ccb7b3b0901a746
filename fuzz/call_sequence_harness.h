// Reads bytes as a sequence of host calls and checks, after every call, what
// must hold whatever the inputs: the shared check of the call-sequence fuzz
// target and of its regression cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvane_pu.h"

namespace quorvane::fuzz {

// Runs the calls that `data` encodes through `entry` (a freshly loaded
// library) and through an in-process controller record, side by side.
// Returns "" when every check holds on every call, else what failed first.
//
// Encoding: records of one repeat byte (the call is made 1 + byte times) and
// seven value selectors, for dt and in[0..5]. A selector byte below 0x80
// picks a value that matters (0, -0, NaN, infinities, subnormals, +-1e308,
// integers around 2^31, switching frequencies that give Ncont 0 to 5, 83 and
// 100, nominal values); 0x80 to 0xBF keeps the slot's previous value; 0xC0 to
// 0xFE reads an ordinary value (next two bytes as int16 / 16); 0xFF reads the
// next eight bytes as a raw double. Missing bytes read as zero.
std::string check_call_sequence(simuser_fn* entry, const std::uint8_t* data, std::size_t size);

}  // namespace quorvane::fuzz
