/*
 * Draws a single stderr line that overwrites itself, with a bar, counts and the time left.
 * update() skips redraws less than 200 ms apart until the total is reached. finish() ends the line
 * and turns drawing off, so later updates print nothing and the destructor's own call adds no
 * second newline.
 */
#include "sweep_progress.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "progress_bar.h"

namespace quorvane::workbench {
namespace {

std::string duration_text(double seconds) {
  // The cap prints as 99h59m. 3725 seconds give 1h02m, and 125 seconds give 2m05s.
  const long s = std::lround(std::fmin(seconds, 359999.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  } else {
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  }
  return text;
}

}  // namespace

SweepProgress::SweepProgress(std::int64_t total, bool shown)
    : total_(total > 0 ? total : 1),
      shown_(shown && stderr_is_terminal()),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

SweepProgress::~SweepProgress() { finish(); }

void SweepProgress::update(std::int64_t done, std::int64_t failed, std::int64_t errors) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(200) && done < total_) return;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // With no run done there is nothing to divide by, so a question mark is shown.
  const std::string left = done > 0
                               ? duration_text(elapsed * static_cast<double>(total_ - done) / static_cast<double>(done))
                               : std::string("?");
  constexpr int kWidth = 30;
  // 20 of 60 runs give 30 * 20 / 60 = 10 marks, padded with 20 blanks.
  const int filled = static_cast<int>(kWidth * done / total_);
  std::fprintf(stderr, "\rsweep [%.*s%*s] %lld/%lld runs, %lld failed, %lld errors, %s left ", filled,
               "##############################", kWidth - filled, "", static_cast<long long>(done),
               static_cast<long long>(total_), static_cast<long long>(failed), static_cast<long long>(errors),
               left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void SweepProgress::finish() {
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
  shown_ = false;
}

}  // namespace quorvane::workbench
