// A progress bar on stderr for long runs: drawn only when stderr is a
// terminal and the run has already taken about a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorvane::workbench {

class ProgressBar {
 public:
  static constexpr double kShowAfter = 1.0;  // [s] of wall time
  enum class Shown { never, on_terminal };   // never: --quiet
  ProgressBar(std::string label, std::int64_t total, Shown shown);
  ~ProgressBar();  // ends the line if a bar was drawn
  // For a loop of many short steps: looks at the clock every 65536 steps.
  void update(std::int64_t done) {
    if (enabled_ && (done & 0xFFFF) == 0) draw(done);
  }
  // For a loop of few long steps.
  void update_now(std::int64_t done) {
    if (enabled_) draw(done);
  }
  void finish();
  // False when nothing will be drawn (--quiet, stderr no terminal): a loop may skip update() then.
  bool active() const { return enabled_; }

 private:
  void draw(std::int64_t done);
  std::string label_;
  std::int64_t total_;
  bool enabled_;
  bool drawn_ = false;
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point start_;
};

bool stderr_is_terminal();

}  // namespace quorvane::workbench
