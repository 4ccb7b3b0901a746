#include "replay/stream_replay.h"

#include <cstdint>
#include <cstring>

#include "host/controller.h"
#include "replay/stream_format.h"

namespace quorvane::firmware {
namespace {

constexpr std::size_t kChunkRecords = 128;  // records per read and write

// Static, not on the stack: the target's stack is small and nothing is allocated.
InputRecord g_inputs[kChunkRecords];
OutputRecord g_outputs[kChunkRecords];

// The record of a stream with a preset state, and its entry.
ControllerState g_preset_controller;
void preset_step(double t, double dt, double* in, double* out) {
  static_cast<void>(t);
  run_controller_step(g_preset_controller, dt, in, out);
}

// The calls themselves, apart from the file work. Kept out of line and named:
// the cost report counts a call from the entry's first instruction to the
// return into this function.
[[gnu::noinline]] void replay_records(simuser_fn* entry, InputRecord* inputs, OutputRecord* outputs,
                                      std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    entry(inputs[i].t, inputs[i].dt, inputs[i].in, outputs[i].out);
  }
}

}  // namespace

const char* describe(ReplayStatus status) {
  switch (status) {
    case ReplayStatus::kDone:
      return "done";
    case ReplayStatus::kReadFailed:
      return "the input stream could not be read";
    case ReplayStatus::kBadHeader:
      return "the input stream has no valid header";
    case ReplayStatus::kShortStream:
      return "the input stream ends before its last record";
    case ReplayStatus::kLongStream:
      return "the input stream goes on after its last record";
    case ReplayStatus::kWriteFailed:
      return "the output stream could not be written";
  }
  return "unknown status";
}

ReplayStatus replay_stream(std::FILE* input, std::FILE* output, simuser_fn* entry) {
  StreamHeader header;
  if (std::fread(&header, sizeof header, 1, input) != 1) {
    return std::ferror(input) ? ReplayStatus::kReadFailed : ReplayStatus::kBadHeader;
  }
  if (std::memcmp(header.magic, kInputMagic, sizeof header.magic) != 0 || (header.flags & ~kPresetCounter) != 0 ||
      header.reserved != 0) {
    return ReplayStatus::kBadHeader;
  }
  if ((header.flags & kPresetCounter) != 0) {
    if (header.direccion != 1 && header.direccion != -1) {
      return ReplayStatus::kBadHeader;
    }
    g_preset_controller = ControllerState{};
    g_preset_controller.carrier.contador = header.contador;
    g_preset_controller.carrier.direccion = header.direccion;
    entry = preset_step;
  }

  StreamHeader out_header = header;
  std::memcpy(out_header.magic, kOutputMagic, sizeof out_header.magic);
  if (std::fwrite(&out_header, sizeof out_header, 1, output) != 1) {
    return ReplayStatus::kWriteFailed;
  }
  for (std::uint64_t done = 0; done < header.calls;) {
    const std::uint64_t left = header.calls - done;
    const std::size_t count = left < kChunkRecords ? static_cast<std::size_t>(left) : kChunkRecords;
    if (std::fread(g_inputs, sizeof g_inputs[0], count, input) != count) {
      return std::ferror(input) ? ReplayStatus::kReadFailed : ReplayStatus::kShortStream;
    }
    replay_records(entry, g_inputs, g_outputs, count);
    if (std::fwrite(g_outputs, sizeof g_outputs[0], count, output) != count) {
      return ReplayStatus::kWriteFailed;
    }
    done += count;
  }
  if (std::fgetc(input) != EOF) {
    return ReplayStatus::kLongStream;
  }
  return std::fflush(output) == 0 ? ReplayStatus::kDone : ReplayStatus::kWriteFailed;
}

}  // namespace quorvane::firmware
