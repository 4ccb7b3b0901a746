// The firmware test runner: replays the call stream named by the first
// argument through simuser and writes the output stream to the second, both
// host files reached through semihosting.
// Exit status: 0 done, 2 the run could not be done (bad arguments or stream).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvane_pu.h"
#include "replay/stream_replay.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: firmware runner INPUT_STREAM OUTPUT_STREAM (semihosting arguments)\n", stderr);
    return 2;
  }
  std::FILE* const input = std::fopen(argv[1], "rb");
  if (input == nullptr) {
    std::fprintf(stderr, "firmware runner: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  // Semihosting has no exclusive creation: an existing file is looked for first,
  // and left alone.
  if (std::FILE* const existing = std::fopen(argv[2], "rb")) {
    std::fclose(existing);
    std::fprintf(stderr, "firmware runner: %s exists already; the output must be a new file\n", argv[2]);
    std::fclose(input);
    return 2;
  }
  std::FILE* const output = std::fopen(argv[2], "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "firmware runner: cannot create %s: %s\n", argv[2], std::strerror(errno));
    std::fclose(input);
    return 2;
  }
  const quorvane::firmware::ReplayStatus status = quorvane::firmware::replay_stream(input, output, simuser);
  std::fclose(input);
  const bool closed = std::fclose(output) == 0;
  if (status != quorvane::firmware::ReplayStatus::kDone || !closed) {
    std::fprintf(stderr, "firmware runner: %s\n",
                 closed ? quorvane::firmware::describe(status) : "the output stream could not be closed");
    return 2;
  }
  return 0;
}
