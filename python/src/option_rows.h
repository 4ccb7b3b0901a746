// The option tables as Python sees them, for the docstrings and the stubs:
// one dict per option (name, kind, unit, help, default, choices, flag).
#pragma once

#include <pybind11/pybind11.h>

#include <CLI/CLI.hpp>
#include <string>

#include "option_table.h"

namespace quorvane::python {

// The rows of the run options' table (run_option_table()).
pybind11::list run_option_rows();
// The rows of a command's options as CLI11 declares them (the design analyses'), the unit taken from the help.
pybind11::list command_option_rows(const CLI::App& command);

}  // namespace quorvane::python
