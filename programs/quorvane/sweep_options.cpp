#include "sweep_options.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "number_format.h"
#include "option_checks.h"

namespace quorvane::cli {
namespace {

struct OptionTable {
  RunOptions options;
  CLI::App app{"run"};
  std::vector<std::string> names;
  OptionTable() {
    add_run_options(app, options);
    for (const CLI::Option* option : app.get_options()) {
      if (option->get_name() == "--help" || option->get_lnames().empty()) continue;
      names.push_back(option->get_lnames().front());
    }
  }
};

const OptionTable& option_table() {
  static const OptionTable table;
  return table;
}

}  // namespace

const std::vector<std::string>& run_option_names() { return option_table().names; }

sweep::OptionInfo run_option_info(const std::string& name) {
  const OptionTable& table = option_table();
  if (std::find(table.names.begin(), table.names.end(), name) == table.names.end()) return {};
  const CLI::Option* option = table.app.get_option("--" + name);
  const std::string type = option->get_type_name();
  sweep::OptionInfo info;
  if (type.rfind("FLOAT", 0) == 0) {
    info.kind = sweep::OptionKind::number;
  } else if (type.rfind("INT", 0) == 0) {
    info.kind = sweep::OptionKind::integer;
  } else {
    info.kind = sweep::OptionKind::text;
  }
  double value = 0.0;
  if (info.kind != sweep::OptionKind::text && trace::parse_double(option->get_default_str(), value)) {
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
