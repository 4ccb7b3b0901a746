// Reads bytes as a user's netlist and checks what the netlist checker makes of
// it: a verdict for any text (accepted, or problems that each say something),
// logical lines that point into the text, and the same answer twice. The shared
// check of the netlist fuzz target and its regression cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane::fuzz {

// Returns "" when every check holds, else what failed.
std::string check_netlist_checker(const std::uint8_t* data, std::size_t size);

}  // namespace quorvane::fuzz
