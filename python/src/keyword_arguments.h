// A Python call's options as a command's: the argument vector the Python side
// builds from the keywords ("--name=value"), parsed by the CLI11 declarations
// that the command itself uses, so that the checks and the messages are the
// command's. A refused option raises ValueError with CLI11's message.
#pragma once

#include <pybind11/pybind11.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

namespace quorvane::python {

// Parses `arguments` (in the order given) with `command`'s options; throws
// pybind11::value_error with the parser's message when one is refused.
inline void parse_arguments(CLI::App& command, std::vector<std::string> arguments) {
  // CLI11 takes a vector of arguments last first.
  std::reverse(arguments.begin(), arguments.end());
  try {
    command.parse(arguments);
  } catch (const CLI::ParseError& error) {
    throw pybind11::value_error(error.what());
  }
}

}  // namespace quorvane::python
