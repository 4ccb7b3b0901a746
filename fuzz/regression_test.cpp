// Every seed and every input a fuzz target ever failed on, replayed through
// the same checks as the targets, in the ordinary test suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_sequence_harness.h"
#include "csv_reader_harness.h"
#include "controller_library.h"
#if defined(QUORVANE_FUZZ_NETLIST_CHECKER)
#  include "netlist_checker_harness.h"
#endif

namespace quorvane::fuzz {
namespace {

namespace fs = std::filesystem;

// The files of fuzz/corpus/<target> and fuzz/regressions/<target>, in a fixed order.
std::vector<fs::path> cases_of(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(QUORVANE_FUZZ_DIR) / kind / target;
    // A target may lack either folder; the tests fail only when both together give no file.
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order, so sorting keeps runs and their failure output
  // comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  // Binary mode keeps the bytes exactly as stored, with no newline translation.
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegression, CallSequenceCasesHold) {
  const auto files = cases_of("call_sequence");
  // Without this a wrong folder path would let the test pass with nothing replayed.
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << QUORVANE_FUZZ_DIR;
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    // Constructed inside the loop because the controller has no reset: state left by one file
    // would put the library out of step with the new record that the next check starts from.
    const loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);  // from the load state
    EXPECT_EQ(check_call_sequence(library.entry(), bytes.data(), bytes.size()), "") << file;
  }
}

TEST(FuzzRegression, CsvReaderCasesHold) {
  const auto files = cases_of("csv_reader");
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << QUORVANE_FUZZ_DIR;
  // The process id keeps test processes that run at the same time out of each other's files. The
  // cases of one run share the folder, as each check rewrites the input and removes the old output
  // first.
  const fs::path folder = fs::temp_directory_path() / ("quorvane_csv_regression_" + std::to_string(getpid()));
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    EXPECT_EQ(check_csv_reader(folder.string(), bytes.data(), bytes.size()), "") << file;
  }
  // A failed EXPECT_EQ does not leave the test, so the remaining files still run and the folder is
  // removed afterwards.
  fs::remove_all(folder);
}

#if defined(QUORVANE_FUZZ_NETLIST_CHECKER)
// Built only when the macro is defined, like the include of its harness above. The check takes
// just the bytes, so there is no library or folder to set up for each file.
TEST(FuzzRegression, NetlistCheckerCasesHold) {
  const auto files = cases_of("netlist_checker");
  ASSERT_FALSE(files.empty()) << "no seed inputs under " << QUORVANE_FUZZ_DIR;
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    EXPECT_EQ(check_netlist_checker(bytes.data(), bytes.size()), "") << file;
  }
}
#endif

}  // namespace
}  // namespace quorvane::fuzz
