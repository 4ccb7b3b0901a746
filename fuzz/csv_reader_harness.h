// Reads bytes as a trace file, the way replay reads its input, and checks
// that any bytes give either rows or a clear TraceError, and never a partial
// output file: the shared check of the CSV fuzz target and its regression cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane::fuzz {

// Files in `work_folder` (created if missing) hold the input and the output.
// Returns "" when every check holds, else what failed.
std::string check_csv_reader(const std::string& work_folder, const std::uint8_t* data, std::size_t size);

}  // namespace quorvane::fuzz
