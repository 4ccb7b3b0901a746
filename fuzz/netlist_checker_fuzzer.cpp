// libFuzzer target: any bytes as a user's netlist (see netlist_checker_harness.h).
#include <cstdio>
#include <cstdlib>

#include "netlist_checker_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = quorvane::fuzz::check_netlist_checker(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "netlist checker check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
