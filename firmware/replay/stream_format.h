// Binary call streams of the firmware runner, the same bytes on Linux and
// on the target (both little-endian, IEEE 754 doubles): a header, then one
// record per call. Inputs: t, dt and the six input slots; outputs: the nine
// output slots, each as the bits the controller wrote.
#pragma once

#include <cstdint>

#include "quorvane_pu.h"

namespace quorvane::firmware {

constexpr char kInputMagic[8] = {'Q', 'V', 'F', 'W', 'I', 'N', '1', '\0'};
constexpr char kOutputMagic[8] = {'Q', 'V', 'F', 'W', 'O', 'U', 'T', '1'};

// The run starts from the load state, except for what the flags preset.
enum StreamFlags : std::uint32_t {
  kPresetCounter = 1u,  // carrier counter and direction start at the header's values
};

struct StreamHeader {
  char magic[8];
  std::uint64_t calls;     // records that follow
  std::uint32_t flags;     // StreamFlags
  std::int32_t contador;   // preset counter [counts], with kPresetCounter
  std::int32_t direccion;  // preset direction (+1 or -1), with kPresetCounter
  std::uint32_t reserved;  // 0
};
static_assert(sizeof(StreamHeader) == 32, "the header has no padding");

constexpr int kInputRecordDoubles = 2 + QUORVANE_PU_INPUTS;  // t, dt, in[]
constexpr int kOutputRecordDoubles = QUORVANE_PU_OUTPUTS;

struct InputRecord {
  double t;   // [s], not read by the controller
  double dt;  // [s]
  double in[QUORVANE_PU_INPUTS];
};
struct OutputRecord {
  double out[QUORVANE_PU_OUTPUTS];
};
static_assert(sizeof(InputRecord) == kInputRecordDoubles * sizeof(double), "records are packed doubles");
static_assert(sizeof(OutputRecord) == kOutputRecordDoubles * sizeof(double), "records are packed doubles");

}  // namespace quorvane::firmware
