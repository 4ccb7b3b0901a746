/*
 * Runs Python's signal handlers and the progress callback from inside a loop that does not hold
 * the GIL, taking it only when enough grid points have passed.
 */
#include "interrupt_sink.h"

namespace quorvane::python {
namespace py = pybind11;

void InterruptSink::on_block(const simulation::SampleColumns& block) {
  if (block.count == 0) return;
  const std::int64_t last = block.first_k + static_cast<std::int64_t>(block.count) - 1;
  if (last < next_check_) return;
  // A first block of points 0 to 99 is checked at once; the next check waits for point 16483.
  next_check_ = last + kPointsBetweenChecks;
  py::gil_scoped_acquire held;
  if (PyErr_CheckSignals() != 0) throw Interrupted();
  if (progress_.is_none()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < kProgressInterval) return;
  last_progress_ = now;
  try {
    progress_(block.t[block.count - 1]);
  } catch (py::error_already_set& error) {
    error.restore();  // raised again by the caller, as an interrupt is
    throw Interrupted();
  }
}

}  // namespace quorvane::python
