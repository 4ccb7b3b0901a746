// A long call run in a child process of the interpreter, which waits for it
// without the GIL and stays interruptible: on Ctrl-C (or any Python signal
// handler raising) the child is sent SIGINT and ends as the tool does on it
// (the run guard removes what it was writing; a sweep's store keeps every
// finished run, so a rerun resumes), and the exception is raised in Python.
// The child reports its result as text on a pipe, or the error it threw.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace quorvane::python {

// Raised in Python for a run that could not be done (quorvane.RunError).
class RunFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `work` in a forked child; returns what it returned. Throws
// pybind11::value_error for a std::invalid_argument in the child (bad
// options), RunFailed for any other exception or an abnormal end, and
// pybind11::error_already_set when a Python signal handler raised.
// Called with the GIL held; `work` must not touch Python objects.
std::string run_in_child(const std::function<std::string()>& work);

}  // namespace quorvane::python
