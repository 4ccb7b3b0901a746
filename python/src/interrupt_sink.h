// A sink that keeps a run in the interpreter responsive while the loop runs
// without the GIL: every few thousand grid points it takes the GIL, lets
// Python's signal handlers run (Ctrl-C raises KeyboardInterrupt there), and
// calls the progress callback, if any, with the simulated time [s]. When a
// handler raised, it ends the run by throwing Interrupted.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <stdexcept>

#include "sample_sink.h"

namespace quorvane::python {

// The run was ended by a Python exception, which is set in the interpreter.
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

class InterruptSink : public simulation::SampleSink {
 public:
  // `progress`: a callable taking the simulated time [s], or None.
  explicit InterruptSink(pybind11::object progress) : progress_(std::move(progress)) {}
  void on_sample(const simulation::GridSample& sample) override { on_block(simulation::columns_of(sample)); }
  void on_block(const simulation::SampleColumns& block) override;

 private:
  static constexpr std::int64_t kPointsBetweenChecks = 16384;
  static constexpr std::chrono::milliseconds kProgressInterval{200};
  pybind11::object progress_;
  std::int64_t next_check_ = 0;
  std::chrono::steady_clock::time_point last_progress_{};
};

}  // namespace quorvane::python
