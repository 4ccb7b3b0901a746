// Names for what a run writes first under a temporary name and then renames
// into place (an output file, a results folder), or keeps only while it runs
// (a private copy of the library).
#pragma once

#include <filesystem>
#include <string>

namespace quorvane::cleanup {

// A random tag of decimal digits: a fresh name on every call.
std::string random_tag();

// ".<name>.partial-<tag>" beside `target`: the same folder, so that the
// rename into place is atomic.
std::filesystem::path partial_name(const std::filesystem::path& target);

}  // namespace quorvane::cleanup
