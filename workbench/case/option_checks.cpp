/*
 * Applies a ban on empty values throughout a CLI11 command tree, and turns a failed condition into
 * an exception.
 */
#include "option_checks.h"

#include <stdexcept>
#include <string>

namespace quorvane::workbench {

void refuse_empty_values(CLI::App& app) {
  const CLI::Validator not_empty(
      [](std::string& value) { return value.empty() ? std::string("an empty value is not allowed") : std::string(); },
      "", "NOT_EMPTY");
  for (CLI::Option* option : app.get_options()) {
    if (option->get_type_size_max() > 0) option->check(not_empty);  // flags take no value
  }
  // The filter that accepts everything is needed: called without one, CLI11 returns only the
  // subcommands already parsed from the command line.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) refuse_empty_values(*command);
}

void require(bool condition, const std::string& message) {
  if (!condition) throw std::invalid_argument(message);
}

}  // namespace quorvane::workbench
