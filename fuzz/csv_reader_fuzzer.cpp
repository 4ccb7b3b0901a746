// libFuzzer target: any bytes as an input trace (see csv_reader_harness.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "csv_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder per process: parallel fuzzing jobs do not share files.
  static const std::string folder =
      (std::filesystem::temp_directory_path() / ("quorvane_csv_fuzz_" + std::to_string(getpid()))).string();
  const std::string failure = quorvane::fuzz::check_csv_reader(folder, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "CSV reader check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
