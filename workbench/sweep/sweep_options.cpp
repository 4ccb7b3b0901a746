/*
 * Turns a plan's assignments into a run's options by passing them through the command-line parser
 * as arguments. run_options() builds a new parser for each call and also collects every option's
 * text, while RunOptionReader keeps one parser and resets its options before each read.
 */
#include "sweep_options.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "number_format.h"
#include "option_checks.h"

namespace quorvane::workbench {
namespace {

sweep::OptionKind plan_kind(ValueKind kind) {
  switch (kind) {
    case ValueKind::number:
      return sweep::OptionKind::number;
    case ValueKind::integer:
      return sweep::OptionKind::integer;
    case ValueKind::text:
      return sweep::OptionKind::text;
  }
  return sweep::OptionKind::unknown;
}

}  // namespace

const std::vector<std::string>& run_option_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const DeclaredOption& row : run_option_table()) all.push_back(row.name);
    return all;
  }();
  return names;
}

sweep::OptionInfo run_option_info(const std::string& name) {
  const DeclaredOption* row = run_option(name);
  // An unknown name yields a default-constructed OptionInfo instead of an exception.
  if (row == nullptr) return {};
  sweep::OptionInfo info;
  info.kind = plan_kind(row->kind);
  double value = 0.0;
  // A default is recorded only for a non-text option whose default text parses as a number.
  if (info.kind != sweep::OptionKind::text && row->value && trace::parse_double(*row->value, value)) {
    info.default_value = value;
  }
  return info;
}

SweepRunOptions run_options(const sweep::RunPoint& point) {
  SweepRunOptions result;
  CLI::App app{"run"};
  add_run_options(app, result.options);
  refuse_empty_values(app);
  std::vector<std::string> arguments;
  for (const sweep::Assignment& a : point.assignments) {
    arguments.push_back("--" + a.name);
    arguments.push_back(a.value.as_argument());
  }
  // CLI11 takes a vector of arguments last first.
  std::reverse(arguments.begin(), arguments.end());
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    throw std::invalid_argument("run " + std::to_string(point.index) + ": " + error.what());
  }
  result.options.load_given = app.count("--load") > 0;
  result.options.step_to_given = app.count("--step-to") > 0;
  for (const std::string& name : run_option_names()) {
    const CLI::Option* option = app.get_option("--" + name);
    // Pushed in the order of run_option_names(), so the two lists match by position. If an option
    // was given more than once, its last value is taken.
    result.values.push_back(option->count() > 0 ? option->results().back() : option->get_default_str());
  }
  return result;
}

RunOptionReader::RunOptionReader() {
  add_run_options(app_, options_);
  refuse_empty_values(app_);
  defaults_ = options_;
}

const RunOptions& RunOptionReader::read(const std::vector<sweep::Assignment>& assignments) {
  arguments_.clear();
  // CLI11 takes a vector of arguments last first.
  for (auto a = assignments.rbegin(); a != assignments.rend(); ++a) {
    // The value goes in before its name because the list is built back to front: load = 5 becomes
    // "5", "--load".
    arguments_.push_back(a->value.as_argument());
    arguments_.push_back("--" + a->name);
  }
  // Assigned into the same object the parser was registered with; without this, a value from the
  // previous read would stay in options this one does not give.
  options_ = defaults_;  // the parser sets only the options given
  try {
    app_.parse(arguments_);
  } catch (const CLI::ParseError& error) {
    throw std::invalid_argument(error.what());
  }
  // CLI11 clears earlier results when it parses again, so these counts belong to this read alone.
  options_.load_given = app_.count("--load") > 0;
  options_.step_to_given = app_.count("--step-to") > 0;
  return options_;
}

}  // namespace quorvane::workbench
