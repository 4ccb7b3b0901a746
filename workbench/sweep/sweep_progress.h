// The progress of a sweep on stderr (a terminal only, and not with --quiet):
// runs done of all, failures so far and the time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane::workbench {

class SweepProgress {
 public:
  SweepProgress(std::int64_t total, bool shown);
  ~SweepProgress();
  void update(std::int64_t done, std::int64_t failed, std::int64_t errors);
  void finish();

 private:
  std::int64_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace quorvane::workbench
