// Checks that hold for every option of every command.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace quorvane::workbench {

// Refuses an empty value ("--vref-peak ''") for every option that takes a
// value, in `app` and all its subcommands: CLI11 reads an empty string as 0 or
// as "not given", which would run with a value the user never chose. Call
// after every option is added.
void refuse_empty_values(CLI::App& app);

// Throws std::invalid_argument with `message` unless `condition` holds: a
// command's check of its option values.
void require(bool condition, const std::string& message);

}  // namespace quorvane::workbench
