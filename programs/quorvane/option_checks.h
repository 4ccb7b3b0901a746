// Checks that hold for every option of every command.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

// Refuses an empty value ("--vref-peak ''") for every option that takes a
// value, in `app` and all its subcommands: CLI11 reads an empty string as 0 or
// as "not given", which would run with a value the user never chose. Call
// after every option is added.
void refuse_empty_values(CLI::App& app);

}  // namespace quorvane::cli
