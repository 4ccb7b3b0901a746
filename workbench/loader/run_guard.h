// What ends a run early ends it cleanly: on SIGINT, SIGTERM, SIGHUP or
// SIGPIPE the registered paths are removed and the process exits with
// 128 + the signal; a crash, an exit() or a hang inside a guarded simuser
// call is reported as the controller library's fault, the paths are removed
// and the process exits with 2. A crash elsewhere removes the paths and
// then takes its default course.
#pragma once

#include <string>

namespace quorvane::loader {

// Installs the handlers and the exit hook; once, before the run starts.
void arm_run_guard();
// A guarded call that has not returned after this long is a hang [s] (> 0).
void set_call_timeout(double seconds);
// The library named in the messages; starts the hang watchdog once armed.
void note_loaded_library(const std::string& path);

}  // namespace quorvane::loader
