// What a run holds in memory whatever its length, known from its options
// before anything is allocated: the analysis window (vo and vref at every grid
// point of it), one fundamental cycle of carrier-period averages for the
// settling envelope, and one carrier period of iL for the ripple.
#pragma once

#include <cstdint>

namespace quorvane::workbench {

struct RunOptions;

// The most a run's buffers may take [bytes]: a sweep holds one run per worker.
constexpr double kMaxRunBufferBytes = 512.0 * 1024.0 * 1024.0;  // 512 MiB

// Throws std::invalid_argument naming the options when the analysis window
// does not fit in the run's `steps` grid points, or the buffers exceed
// kMaxRunBufferBytes. --fr, --fsw and --dt must be checked as positive and finite first.
void check_run_size(const RunOptions& options, std::int64_t steps);

}  // namespace quorvane::workbench
