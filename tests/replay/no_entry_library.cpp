// A loadable library that exports something, but not simuser.
#if defined(_WIN32)
#  define EXPORTED __declspec(dllexport)
#else
#  define EXPORTED __attribute__((visibility("default")))
#endif

extern "C" EXPORTED int quorvane_test_not_the_entry(int value) { return value + 1; }
