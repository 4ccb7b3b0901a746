/*
 * Turns step counts into a one-line bar on stderr, redrawn in place when the whole percentage
 * changes and ended by finish(), which the destructor also calls.
 */
#include "progress_bar.h"

#include <cstdio>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace quorvane::workbench {

bool stderr_is_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// A total of zero or less becomes 1, so draw() cannot divide by zero.
ProgressBar::ProgressBar(std::string label, std::int64_t total, Shown shown)
    : label_(std::move(label)),
      total_(total > 0 ? total : 1),
      enabled_(shown == Shown::on_terminal && stderr_is_terminal()),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::draw(std::int64_t done) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (!drawn_ && elapsed < kShowAfter) return;
  const int percent = static_cast<int>(100 * done / total_);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  constexpr int kWidth = 40;
  // At 37 percent, 37 * 40 / 100 gives 14 hashes and 26 blanks.
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d %%", label_.c_str(), filled, "########################################",
               kWidth - filled, "", percent);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (drawn_) {
    draw(total_);
    std::fputc('\n', stderr);
    // Cleared so that the destructor's later call adds no second line end.
    drawn_ = false;
    enabled_ = false;
  }
}

}  // namespace quorvane::workbench
