// Runs the standard host sequence through a controller library, loaded as a
// host loads it. Used to count the instructions of a call under callgrind.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>

#include "controller_library.h"
#include "standard_sequence.h"

int main(int argc, char** argv) {
  CLI::App app{"Call simuser over the 10 kHz / 1 us sequence with a 50 Hz sine reference and measurement."};
  std::string library_path = QUORVANE_PU_LIBRARY_PATH;
  std::int64_t calls = 100000;
  app.add_option("--library", library_path, "controller library to load")->capture_default_str();
  app.add_option("-n,--calls", calls, "number of calls")->check(CLI::PositiveNumber)->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  try {
    const quorvane::loader::ControllerLibrary library(library_path);
    quorvane::standard_sequence::Driver driver(library.entry());
    driver.run(calls);
    std::printf("%lld calls, last contador %.17g\n", static_cast<long long>(driver.calls()),
                driver.outputs()[QUORVANE_PU_OUT_CONTADOR]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane_step_sequence: %s\n", error.what());
    return 1;
  }
  return 0;
}
