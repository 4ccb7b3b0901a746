// A run watched by the process it was started as. A library can end the
// process without any handler running (_exit inside simuser, or in its load
// constructor): then only another process can see that the run never reached
// one of its own ends. watch_run_from_parent() forks; the child runs, and the
// parent waits, passes the child's exit status on when the child reported its
// end, and otherwise removes what the child left registered (a partial
// results folder, a temporary output file, a library copy) and exits 2.
#pragma once

namespace quorvane::loader {

// Returns in the child (the run) and never in the parent. Once, before the run
// loads a library, creates a path or starts a thread. Without fork or shared
// memory (Windows, or a failed call) the run goes on unwatched.
void watch_run_from_parent();

// Called by the run's own ends (an exit, an error, a signal it handles) with
// the exit status it gives. Async-signal-safe.
void report_run_end(int status) noexcept;
// The library named in the parent's message. Async-signal-safe.
void note_watched_library(const char* name) noexcept;

}  // namespace quorvane::loader
