// The folder of the running program, where the build and an installed tree
// keep what the program looks for beside itself (the library, the worker, the
// plot scripts).
#pragma once

#include <filesystem>

namespace quorvane::loader {

// The running program's own file, and its folder; empty when the system does not say.
std::filesystem::path program_path();
std::filesystem::path program_folder();

// A host that is not the tool (the Python module, inside an interpreter) names
// the tool whose folder it uses instead of its own; before any run.
void set_program_path(const std::filesystem::path& tool);

}  // namespace quorvane::loader
