// The C++ replay of a trace held in memory, for the Python module's benchmark
// (python_benchmark.py): the rows (t, dt, then the six inputs, raw float64)
// read from a file, then one guarded simuser call per row through a private
// copy of the library, as quorvane.Library.run does; the best of a few
// passes, each on a fresh library, into one output array (its pages
// touched by the first pass), printed in seconds.
// Usage: quorvane_trace_replay_benchmark ROWS_FILE [PASSES (5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "controller_library.h"
#include "guarded_call.h"

namespace {

constexpr int kColumns = 2 + QUORVANE_PU_INPUTS;  // t, dt, inputs

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROWS_FILE [PASSES]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const auto bytes = static_cast<std::size_t>(file.tellg());
  std::vector<double> rows(bytes / sizeof(double));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size() * sizeof(double)));
  const std::size_t n = rows.size() / kColumns;
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<double> outputs(n * QUORVANE_PU_OUTPUTS);
  double best = 1e300;
  for (int pass = 0; pass < passes; ++pass) {
    quorvane::loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH, quorvane::loader::LoadAs::private_copy);
    simuser_fn* const entry = library.entry();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; ++i) {
      const double* row = rows.data() + i * kColumns;
      double inputs[QUORVANE_PU_INPUTS];
      std::copy(row + 2, row + kColumns, inputs);
      quorvane::loader::guarded_call(entry, row[0], row[1], inputs, outputs.data() + i * QUORVANE_PU_OUTPUTS);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%.9f\n", best);
  return 0;
}
