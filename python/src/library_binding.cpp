// quorvane.Library: the controller library hosted in Python, a private image
// (its own state) per object, called as a host calls simuser.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bindings.h"
#include "controller_library.h"
#include "guarded_call.h"

namespace quorvane::python {
namespace py = pybind11;

namespace {

// Columns of Library.run's input rows: t, dt, then the inputs in slot order.
constexpr int kRunColumns = 2 + QUORVANE_PU_INPUTS;
// A larger value delays the response to Ctrl-C, a smaller one takes the GIL more often.
constexpr std::int64_t kRowsBetweenChecks = 1 << 16;  // rows between looks at Python's signals

// Holds one loaded image, whose controller state carries over from call to call. step and run
// drive that same state, so a step after a run continues its sequence. run changes the state
// without the GIL, so an object belongs to one thread at a time.
class Library {
 public:
  explicit Library(const std::optional<std::string>& path)
      : library_(path ? *path : loader::default_library_path(), loader::LoadAs::private_copy) {}

  // The array flags have pybind11 convert a list or an integer array to contiguous doubles first,
  // so data() can be read straight through.
  py::array_t<double> step(double t, double dt,
                           const py::array_t<double, py::array::c_style | py::array::forcecast>& in) {
    if (in.ndim() != 1 || in.shape(0) != QUORVANE_PU_INPUTS) {
      throw py::value_error("inputs must hold " + std::to_string(QUORVANE_PU_INPUTS) +
                            " values (fr, vref, fsw, vdc, vo, il)");
    }
    // The entry takes a pointer it could write through, so it gets a copy rather than the caller's
    // array.
    std::array<double, QUORVANE_PU_INPUTS> inputs{};
    std::copy(in.data(), in.data() + QUORVANE_PU_INPUTS, inputs.begin());
    // A new array for each call, so results returned by earlier steps keep their values.
    py::array_t<double> out(QUORVANE_PU_OUTPUTS);
    loader::guarded_call(library_.entry(), t, dt, inputs.data(), out.mutable_data());
    return out;
  }

  py::array_t<double> run(const py::array_t<double, py::array::c_style | py::array::forcecast>& rows,
                          std::optional<py::array_t<double, py::array::c_style>> given) {
    if (rows.ndim() != 2 || rows.shape(1) != kRunColumns) {
      throw py::value_error("inputs must be an array of shape (N, " + std::to_string(kRunColumns) +
                            "): t, dt, fr, vref, fsw, vdc, vo, il");
    }
    const auto n = static_cast<std::int64_t>(rows.shape(0));
    // The loop writes n rows of QUORVANE_PU_OUTPUTS values through a raw pointer, so a smaller
    // array would be overrun.
    if (given &&
        (given->ndim() != 2 || given->shape(0) != n || given->shape(1) != QUORVANE_PU_OUTPUTS || !given->writeable())) {
      throw py::value_error("out must be a writeable C-contiguous float64 array of shape (N, " +
                            std::to_string(QUORVANE_PU_OUTPUTS) + ")");
    }
    // A new array, or the caller's (written in place, which spares a run the new pages' faults).
    py::array_t<double> outputs =
        given ? py::array_t<double>(*given)
              : py::array_t<double>({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(QUORVANE_PU_OUTPUTS)});
    // The pointers and the entry are taken while the GIL is held; the loop then works on plain
    // memory and touches Python only in its signal check.
    const double* in = rows.data();
    double* out = outputs.mutable_data();
    simuser_fn* const entry = library_.entry();
    bool interrupted = false;
    {
      py::gil_scoped_release released;
      // With n = 100000 the batches are rows 0 to 65535 and 65536 to 99999, with one look at the
      // signals between them. With no rows the entry is not called.
      for (std::int64_t first = 0; first < n && !interrupted; first += kRowsBetweenChecks) {
        const std::int64_t last = std::min(n, first + kRowsBetweenChecks);
        for (std::int64_t i = first; i < last; ++i) {
          // row[0] is t and row[1] is dt, so the inputs start at row + 2.
          const double* row = in + i * kRunColumns;
          double inputs[QUORVANE_PU_INPUTS];
          std::copy(row + 2, row + kRunColumns, inputs);
          loader::guarded_call(entry, row[0], row[1], inputs, out + i * QUORVANE_PU_OUTPUTS);
        }
        // Skipped after the last batch: the outputs are complete by then, and a pending signal is
        // left to the interpreter.
        if (last < n) {
          py::gil_scoped_acquire held;
          interrupted = PyErr_CheckSignals() != 0;
        }
      }
    }
    // Thrown outside the released block, because fetching the Python error needs the GIL. The rows
    // already run stay written in a caller's array, and the controller keeps the state they left
    // it in.
    if (interrupted) throw py::error_already_set();
    return outputs;
  }

  const std::string& path() const { return library_.path(); }

 private:
  loader::ControllerLibrary library_;
};

}  // namespace

void bind_library(py::module_& m) {
  py::class_<Library>(m, "Library",
                      "The controller library, loaded as a private image with a state of its own: two objects\n"
                      "share nothing. path: the library file (default: the one built or installed with quorvane).")
      .def(py::init([](const std::optional<std::string>& path) {
             try {
               return std::make_unique<Library>(path);
             } catch (const loader::LibraryError& error) {
               // RunFailed is the type the module registers as RunError, so a library that cannot
               // be loaded raises that in Python.
               throw RunFailed(error.what());
             }
           }),
           py::arg("path") = py::none())
      .def("step", &Library::step, py::arg("t"), py::arg("dt"), py::arg("inputs"),
           "One simuser call: t [s], dt [s], inputs (fr, vref, fsw, vdc, vo, il); returns the 9 outputs\n"
           "(pwm1, pwm2, uk, rd, umi_1k, ek, muestra, contador, calculo_u).")
      .def("run", &Library::run, py::arg("inputs"), py::arg("out") = py::none(),
           "One simuser call per row of inputs, shape (N, 8): t [s], dt [s], fr, vref, fsw, vdc, vo, il;\n"
           "returns the outputs, shape (N, 9), in slot order (into `out` when given: a float64 array of\n"
           "that shape). Without the GIL; Ctrl-C stops it.")
      .def_property_readonly("path", &Library::path, "the library file loaded (its private copy's original)");
}

}  // namespace quorvane::python
