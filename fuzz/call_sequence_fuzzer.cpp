// libFuzzer target: any sequence of calls, through the exported library and an
// in-process record side by side (see call_sequence_harness.h).
#include <cstdio>
#include <cstdlib>

#include "call_sequence_harness.h"
#include "controller_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Loaded for this input alone and unloaded after it: each input starts from the load state.
  const quorvane::loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  const std::string failure = quorvane::fuzz::check_call_sequence(library.entry(), data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "call sequence check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
