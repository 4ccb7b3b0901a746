// The tool's exit codes: 0 the run finished and every check holds; 1 the run
// finished and its results are written, but a check fails; 2 the run could
// not be done (bad input, an engine or library that fails, unwritable output).
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane::cli {

constexpr int kExitPassed = 0;
constexpr int kExitChecksFailed = 1;
constexpr int kExitCannotRun = 2;

// Thrown once a run's results are complete and written, when its verdict is a failure.
class ChecksFailed : public std::runtime_error {
 public:
  explicit ChecksFailed(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quorvane::cli
