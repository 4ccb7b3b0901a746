// quorvane: a stand-in for the circuit-simulation host that loads the
// controller library and calls simuser once per fixed step.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "exit_status.h"
#include "heap_settings.h"
#include "loop_command.h"
#include "option_checks.h"
#include "replay_command.h"
#include "report_command.h"
#include "response_command.h"
#include "run_guard.h"
#include "simulate_command.h"
#include "stability_command.h"
#if defined(QUORVANE_WITH_SWEEP)
#  include "sweep_command.h"
#endif

namespace {

// Output lost on the way (a full disk, a closed pipe) is a failure, not a success.
int checked_exit(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::fprintf(stderr, "quorvane: error: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return 2;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  quorvane::cli::keep_freed_memory_for_reuse();
  quorvane::loader::arm_run_guard();
  CLI::App app{"quorvane: drives the Quorvane controller library as a circuit-simulation host does"};
  app.require_subcommand(1, 1);
  // "/path/file.csv" is a path, not a Windows-style option, on every platform.
  app.allow_windows_style_options(false);
  quorvane::cli::add_replay_command(app);
  quorvane::cli::add_simulate_command(app);
  quorvane::cli::add_response_command(app);
  quorvane::cli::add_loop_command(app);
  quorvane::cli::add_stability_command(app);
  quorvane::cli::add_report_command(app);
#if defined(QUORVANE_WITH_SWEEP)
  quorvane::cli::add_sweep_command(app);
#endif
  // A finite number above 0: "nan" would otherwise pass CLI11's positive check.
  const CLI::Validator positive_seconds(
      [](std::string& value) {
        double seconds = 0.0;
        const bool read = CLI::detail::lexical_cast(value, seconds);
        return read && std::isfinite(seconds) && seconds > 0.0
                   ? std::string()
                   : "must be a positive, finite number of seconds, got " + value;
      },
      "SECONDS>0", "POSITIVE_SECONDS");
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command
        ->add_option_function<double>(
            "--call-timeout", [](double seconds) { quorvane::loader::set_call_timeout(seconds); },
            "a simuser call that has not returned after this long is a hang, and an error [s] (default 10; "
            "checked every 0.05 s)")
        ->check(positive_seconds);
  }
  quorvane::workbench::refuse_empty_values(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is exit code 0; every usage fault is 2.
    const int code = app.exit(error);
    return checked_exit(code == 0 ? 0 : 2);
  } catch (const quorvane::cli::ChecksFailed& error) {
    // The results are written; the run failed its checks.
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return checked_exit(quorvane::cli::kExitChecksFailed);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane: error: %s\n", error.what());
    return 2;
  }
  return checked_exit(0);
}
