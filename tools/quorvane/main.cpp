// quorvane: a stand-in for the circuit-simulation host that loads the
// controller library and calls simuser once per fixed step.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "exit_status.h"
#include "option_checks.h"
#include "replay_command.h"
#include "response_command.h"
#include "simulate_command.h"

int main(int argc, char** argv) {
  CLI::App app{"quorvane: drives the Quorvane controller library as a circuit-simulation host does"};
  app.require_subcommand(1, 1);
  // "/path/file.csv" is a path, not a Windows-style option, on every platform.
  app.allow_windows_style_options(false);
  quorvane::tool::add_replay_command(app);
  quorvane::tool::add_simulate_command(app);
  quorvane::tool::add_response_command(app);
  quorvane::tool::refuse_empty_values(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is exit code 0; every usage fault is 2.
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  } catch (const quorvane::tool::ChecksFailed& error) {
    // The results are written; the run failed its checks.
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return quorvane::tool::kExitChecksFailed;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane: error: %s\n", error.what());
    return 2;
  }
  return 0;
}
