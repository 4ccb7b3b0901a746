// The call streams the firmware is tested with, made on Linux so that
// every platform replays the same input bits (the sines come from Linux's
// libm; the target has none).
#pragma once

#include <string>
#include <vector>

#include "streams/stream_file.h"

namespace quorvane::firmware {

// Names of the streams make_call_stream knows, in test order.
const std::vector<std::string>& call_stream_names();

// The stream `name`; `golden_dir` holds the golden trace (tests/golden).
// Throws std::invalid_argument for an unknown name, trace::TraceError for a bad trace.
InputStream make_call_stream(const std::string& name, const std::string& golden_dir);

// The golden trace's recorded outputs as an output stream.
OutputStream golden_outputs(const std::string& golden_dir);

}  // namespace quorvane::firmware
