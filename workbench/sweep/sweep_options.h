// A sweep run's options: the plan's values given to the options of
// `quorvane simulate` by name, parsed and checked as that command does.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"
#include "run_options.h"
#include "sampling.h"

namespace quorvane::workbench {

// What the option `name` (without "--") takes, for the plan reader.
sweep::OptionInfo run_option_info(const std::string& name);

// Every option of a run, in registration order (without "--").
const std::vector<std::string>& run_option_names();

// The options of one run and the value of every option (given or default, as text; "" when none).
struct SweepRunOptions {
  RunOptions options;
  std::vector<std::string> values;  // by run_option_names()
};

// Throws std::invalid_argument naming the run and the option when a value is refused.
SweepRunOptions run_options(const sweep::RunPoint& point);

// The options of run after run through one parser: run_options() without the
// value texts, for the plan check, which reads every grid point.
class RunOptionReader {
 public:
  RunOptionReader();
  // Valid until the next read; throws std::invalid_argument naming the option (the caller names the run).
  const RunOptions& read(const std::vector<sweep::Assignment>& assignments);

 private:
  RunOptions options_;
  RunOptions defaults_;  // as the options left them when they were registered
  CLI::App app_{"run"};
  std::vector<std::string> arguments_;
};

}  // namespace quorvane::workbench
