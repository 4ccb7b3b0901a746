// quorvane._quorvane: the workbench's calls for the Python package quorvane
// (python/quorvane/__init__.py wraps them with keywords, NumPy and pandas).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

#include "bindings.h"
#include "program_folder.h"

namespace py = pybind11;

PYBIND11_MODULE(_quorvane, m) {
  m.doc() = "The Quorvane workbench's calls (use the package quorvane)";
  py::register_exception<quorvane::python::RunFailed>(m, "RunError", PyExc_RuntimeError);
  m.def(
      "_set_tool", [](const std::string& tool) { quorvane::loader::set_program_path(tool); }, py::arg("tool"),
      "The quorvane tool whose folder holds the library, the plot scripts and the workers.");
  quorvane::python::bind_case(m);
  quorvane::python::bind_design(m);
  quorvane::python::bind_sweep(m);
  quorvane::python::bind_library(m);
}
