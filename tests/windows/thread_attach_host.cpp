// A host that starts a thread of its own in the middle of a run and ends it
// later: the loader then calls the library's DllMain with DLL_THREAD_ATTACH
// and DLL_THREAD_DETACH between two calls of simuser. The controller must go
// on undisturbed: the whole golden run still matches bit for bit.
// Usage: thread_attach_host LIBRARY GOLDEN_DIR; exit 0 when every output matches.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "controller_library.h"
#include "quorvane_pu.h"
#include "same_value.h"
#include "trace_csv.h"

namespace {

constexpr std::size_t kThreadStartRow = 1000;  // first call with the thread alive
constexpr std::size_t kThreadEndRow = 2000;    // first call after it ended

struct ThreadEvents {
  HANDLE started;
  HANDLE finish;
};

DWORD WINAPI idle_thread(LPVOID argument) {
  const auto* events = static_cast<const ThreadEvents*>(argument);
  SetEvent(events->started);
  WaitForSingleObject(events->finish, INFINITE);
  return 0;
}

int run(const std::string& library_path, const std::string& golden_dir) {
  quorvane::loader::ControllerLibrary library(library_path);
  quorvane::trace::CsvReader input(golden_dir + "/sine_tracking_input.csv");
  quorvane::trace::CsvReader expected(golden_dir + "/sine_tracking_output.csv");
  const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
  std::size_t input_columns[QUORVANE_PU_INPUTS];
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) input_columns[i] = input.column_index(input_names[i]);
  const std::size_t dt_column = input.column_index("dt");
  std::size_t output_columns[QUORVANE_PU_OUTPUTS];
  for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) output_columns[j] = expected.column_index(output_names[j]);

  ThreadEvents events{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  if (events.started == nullptr || events.finish == nullptr) {
    std::fprintf(stderr, "FAIL: CreateEvent: error %lu\n", GetLastError());
    return 1;
  }
  HANDLE thread = nullptr;
  bool thread_ran = false;
  std::vector<double> in_row, expected_row;
  std::size_t row = 0;
  int mismatches = 0;
  while (input.next_row(in_row)) {
    if (!expected.next_row(expected_row)) {
      std::fprintf(stderr, "FAIL: the golden output ends at row %zu\n", row);
      return 1;
    }
    if (row == kThreadStartRow) {
      thread = CreateThread(nullptr, 0, idle_thread, &events, 0, nullptr);
      // DLL_THREAD_ATTACH is delivered before the thread's own code runs.
      if (thread == nullptr || WaitForSingleObject(events.started, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FAIL: the thread did not start: error %lu\n", GetLastError());
        return 1;
      }
      thread_ran = true;
    }
    if (row == kThreadEndRow) {
      // DLL_THREAD_DETACH is delivered before the thread counts as ended.
      SetEvent(events.finish);
      if (WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FAIL: the thread did not end\n");
        return 1;
      }
      CloseHandle(thread);
      thread = nullptr;
    }
    double in[QUORVANE_PU_INPUTS];
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) in[i] = in_row[input_columns[i]];
    const double dt = in_row[dt_column];
    double out[QUORVANE_PU_OUTPUTS];
    library.entry()(static_cast<double>(row) * dt, dt, in, out);
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) {
      const double golden = expected_row[output_columns[j]];
      if (!quorvane::trace::same_value(out[j], golden) && ++mismatches <= 10) {
        std::fprintf(stderr, "FAIL: %s at row %zu: got %a, golden %a\n", output_names[j], row, out[j], golden);
      }
    }
    ++row;
  }
  if (expected.next_row(expected_row)) {
    std::fprintf(stderr, "FAIL: the golden output is longer than the input\n");
    return 1;
  }
  if (!thread_ran || thread != nullptr || row <= kThreadEndRow) {
    std::fprintf(stderr, "FAIL: the run of %zu rows did not start and end the thread inside it\n", row);
    return 1;
  }
  std::printf("%s: %zu calls, a thread alive from call %zu to %zu, %d mismatching outputs\n",
              mismatches == 0 ? "ok" : "FAIL", row, kThreadStartRow, kThreadEndRow, mismatches);
  return mismatches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: thread_attach_host LIBRARY GOLDEN_DIR\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAIL: %s\n", error.what());
    return 1;
  }
}
