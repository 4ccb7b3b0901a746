// The folder of the running program, where the build and an installed tree
// keep what the program looks for beside itself (the library, the worker, the
// plot scripts).
#pragma once

#include <filesystem>

namespace quorvane::loader {

// The running program's own file, and its folder; empty when the system does not say.
std::filesystem::path program_path();
std::filesystem::path program_folder();

}  // namespace quorvane::loader
