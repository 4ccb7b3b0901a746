// The SHA-256 of a file, to record which input a run used.
#pragma once

#include <optional>
#include <string>

namespace quorvane::workbench {

// Lower-case hexadecimal; empty when the build has no SHA-256 (OpenSSL not
// found). Throws std::runtime_error naming the file when it cannot be read.
std::optional<std::string> file_sha256(const std::string& path);

}  // namespace quorvane::workbench
