/*
 * Turns the assignments of a sweep plan into the same RunOptions that a command line would give,
 * by feeding them to a CLI11 parser built from add_run_options. A table built once supplies the
 * option names, kinds and defaults. run_options builds a fresh parser for each run and also
 * records the text of every option, while RunOptionReader keeps one parser for repeated reads.
 */
#include "sweep_options.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "number_format.h"
#include "option_checks.h"

namespace quorvane::cli {
namespace {

// The run options as declared, each with the kind of value it takes.
struct OptionTable {
  RunOptions options;
  // The parser holds references into the options member above, so that member must stay where it
  // is for as long as the parser is used.
  CLI::App app{"run"};
  std::vector<DeclaredOption> declared;
  std::vector<std::string> names;
  OptionTable() {
    TypedOptions typed(app);
    add_run_options(typed, options);
    declared = typed.declared();
    for (const DeclaredOption& option : declared) names.push_back(option.name);
    // An option registered past the typed helper would have no kind: a plan could not set it.
    for (const CLI::Option* option : app.get_options()) {
      // Help and options without a long name cannot be set from a plan, so they need no kind.
      if (option->get_name() == "--help" || option->get_lnames().empty()) continue;
      if (std::find(names.begin(), names.end(), option->get_lnames().front()) == names.end()) {
        throw std::logic_error("the run option --" + option->get_lnames().front() + " is declared without its kind");
      }
    }
  }
};

// Built on first use and handed out by reference, never copied, which keeps the parser's
// references valid.
const OptionTable& option_table() {
  static const OptionTable table;
  return table;
}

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

const std::vector<std::string>& run_option_names() { return option_table().names; }

// An unknown name gives a default-constructed result instead of an error.
sweep::OptionInfo run_option_info(const std::string& name) {
  const OptionTable& table = option_table();
  const auto declared = std::find_if(table.declared.begin(), table.declared.end(),
                                     [&](const DeclaredOption& option) { return option.name == name; });
  if (declared == table.declared.end()) return {};
  sweep::OptionInfo info;
  info.kind = plan_kind(declared->kind);
  double value = 0.0;
  // A default is recorded only if its text parses as a number; for text options it is not tried,
  // even when it looks numeric.
  if (info.kind != sweep::OptionKind::text &&
      trace::parse_double(table.app.get_option("--" + name)->get_default_str(), value)) {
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
  // Each assignment becomes a name and a value, so L = 0.001 adds "--L", "0.001"; after the
  // reversal the value stands before its name.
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
  // The values follow the order of run_option_names, so a reader can match them by position.
  for (const std::string& name : run_option_names()) {
    const CLI::Option* option = app.get_option("--" + name);
    result.values.push_back(option->count() > 0 ? option->results().back() : option->get_default_str());
  }
  return result;
}

RunOptionReader::RunOptionReader() {
  add_run_options(app_, options_);
  refuse_empty_values(app_);
  defaults_ = options_;
}

// The result refers to a member that the next read overwrites, so copy it to keep it. Pushing
// value before name, from the last assignment back, gives the reversed order directly.
const RunOptions& RunOptionReader::read(const std::vector<sweep::Assignment>& assignments) {
  arguments_.clear();
  // CLI11 takes a vector of arguments last first.
  for (auto a = assignments.rbegin(); a != assignments.rend(); ++a) {
    arguments_.push_back(a->value.as_argument());
    arguments_.push_back("--" + a->name);
  }
  options_ = defaults_;  // the parser sets only the options given
  try {
    app_.parse(arguments_);
  } catch (const CLI::ParseError& error) {
    throw std::invalid_argument(error.what());
  }
  options_.load_given = app_.count("--load") > 0;
  options_.step_to_given = app_.count("--step-to") > 0;
  return options_;
}

}  // namespace quorvane::cli
