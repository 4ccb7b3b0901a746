// Replays an input stream through the controller and writes the output
// stream: one code path for the target's runner and the Linux reference.
#pragma once

#include <cstdio>

#include "quorvane_pu.h"

namespace quorvane::firmware {

// Why a replay stopped; kDone is success.
enum class ReplayStatus { kDone, kReadFailed, kBadHeader, kShortStream, kLongStream, kWriteFailed };

// A short, fixed description of a status.
const char* describe(ReplayStatus status);

// Reads the stream from `input`, runs every record through `entry` (or, for a
// stream with a preset state, through a controller record of its own), and
// writes the header and one output record per call to `output`. On the target
// `entry` is simuser itself; on Linux, the library's loaded entry.
ReplayStatus replay_stream(std::FILE* input, std::FILE* output, simuser_fn* entry);

}  // namespace quorvane::firmware
