// The parts of the extension module quorvane._quorvane, each bound in its own file.
#pragma once

#include <pybind11/pybind11.h>

#include "child_run.h"

namespace quorvane::python {

void bind_case(pybind11::module_& m);     // _simulate, the run options' table
void bind_design(pybind11::module_& m);   // _loop, _stability, _response
void bind_sweep(pybind11::module_& m);    // _sweep
void bind_library(pybind11::module_& m);  // Library

}  // namespace quorvane::python
