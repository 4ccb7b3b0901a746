// Libraries that misbehave inside simuser, one per QUORVANE_TEST_FAULT:
// 1 exits the process, 2 crashes, 3 never returns, 5 ends the process with
// _exit(0), which runs no handler (each on the 100th call), 4 exports
// "simuser" as a data object instead of a function.
#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#  define EXPORTED __declspec(dllexport)
#  include <windows.h>
#else
#  define EXPORTED __attribute__((visibility("default")))
#  include <unistd.h>
#endif

#if QUORVANE_TEST_FAULT == 4
extern "C" {
EXPORTED double simuser[4] = {1.0, 2.0, 3.0, 4.0};
}
#else
namespace {
int calls = 0;
}

extern "C" EXPORTED void simuser(double, double, double*, double* out) {
  for (int i = 0; i < 9; ++i) out[i] = 0.0;
  if (++calls < 100) return;
#  if QUORVANE_TEST_FAULT == 1
  std::exit(0);
#  elif QUORVANE_TEST_FAULT == 5
  _exit(0);
#  elif QUORVANE_TEST_FAULT == 2
  // An access to an address no process maps.
  *reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(16)) = 1;  // NOLINT(performance-no-int-to-ptr)
#  else
  for (;;) {
#    if defined(_WIN32)
    Sleep(1000);
#    else
    pause();
#    endif
  }
#  endif
}
#endif
