// Options a case refuses, in process: each row's arguments parsed as
// `simulate` parses them (the run options' table on a CLI11 command) and run
// through run_case, which must refuse them with the message that names the
// option, before the closed loop takes a step. The exit code, the folder
// left alone and the program's own messages are the command cases' (shell).
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_case.h"
#include "run_options.h"

namespace quorvane::workbench {
namespace {

struct Rejected {
  const char* expected;  // a part of the message
  std::vector<std::string> arguments;
};

// The arguments parsed into RunOptions; throws what CLI11 or the run throws.
void run_with(const std::vector<std::string>& arguments) {
  CLI::App app{"simulate"};
  RunOptions options;
  add_run_options(app, options);
  std::vector<std::string> reversed = arguments;
  std::reverse(reversed.begin(), reversed.end());  // CLI11 takes the last first
  app.parse(reversed);
  if (options.library.empty()) options.library = QUORVANE_TEST_LIBRARY;
  run_case(options, CaseRequest{});
}

std::string refusal(const std::vector<std::string>& arguments) {
  try {
    run_with(arguments);
  } catch (const CLI::ParseError& e) {
    return e.what();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(RejectedOptions, EachIsRefusedNamingWhatIsWrong) {
  const std::vector<Rejected> rows = {
      {"filter inductance L must be a positive number of henries, got 0", {"--L", "0"}},
      {"filter inductance L must be a positive number of henries, got -0.001", {"--L", "-1e-3"}},
      {"filter capacitance C must be a positive number of farads", {"--C", "0"}},
      {"the load's resistance R must be a positive number of ohms", {"--load-R", "-48.4"}},
      {"the load's inductance L", {"--load", "rl", "--load-L", "0"}},
      {"--dt must be a positive number of seconds", {"--dt", "0"}},
      {"--duration must be a positive number of seconds", {"--duration", "-1"}},
      {"--load: weird not in {", {"--load", "weird"}},
      {"--engine: none not in {", {"--engine", "none"}},
      {"load step time must lie inside the run", {"--step-time", "0.7"}},
      {"load step time must lie inside the run", {"--step-time", "0"}},
      {"load step time must lie inside the run", {"--step-time", "1e300"}},
      {"at least the 10-cycle analysis window", {"--duration", "0.1"}},
      {"--vdc must be a positive number of volts", {"--vdc", "0"}},
      {"--fr must be a positive number of hertz", {"--fr", "-50"}},
      {"--vdc-ripple must be at least 0 V and below --vdc", {"--vdc-ripple", "400"}},
      {"--decimation must be at least 1", {"--decimation", "0"}},
      {"--window-cycles must be 0", {"--window-cycles", "1001"}},
      {"--il-max must be a positive number of amperes", {"--il-max", "0"}},
      {"--waveforms: parquet not in {", {"--waveforms", "parquet"}},
      {"--standard: en50160 not in {", {"--standard", "en50160"}},
  };
  for (const Rejected& row : rows) {
    std::string args;
    for (const std::string& a : row.arguments) args += " " + a;
    const std::string message = refusal(row.arguments);
    EXPECT_NE(message.find(row.expected), std::string::npos) << args << ": " << message;
  }
}

// The table's defaults are a run the case accepts: what the rows change is what is refused.
TEST(RejectedOptions, TheDefaultsRun) {
  RunOptions options;
  options.library = QUORVANE_TEST_LIBRARY;
  const CaseResult result = run_case(options, CaseRequest{});
  EXPECT_TRUE(result.outcome.verdict.passed);
  EXPECT_TRUE(result.folder.empty());  // no folder unless asked for
  EXPECT_FALSE(result.metrics.is_null());
}

}  // namespace
}  // namespace quorvane::workbench
