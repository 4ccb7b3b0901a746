// The channel between the engine and its ngspice worker process: one shared
// memory region (a memfd, mapped by both) with two mailboxes. The worker posts
// a grid point's plant values, the engine answers with the legs' voltages.
// A waiter spins a few microseconds (the other side usually answers that fast)
// and then sleeps on a futex; a post wakes it only if it sleeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorvane::ngspice::channel {

inline constexpr std::uint32_t kMagic = 0x71766e67;  // "qvng", for a worker handed a wrong fd
inline constexpr std::size_t kMaxVectors = 3;
inline constexpr std::size_t kTextSize = 32 * 1024;       // [bytes] messages from the worker
inline constexpr std::size_t kVectorsSize = 256;          // [bytes] vector names, space separated
inline constexpr std::size_t kMaxCircuitSize = 8u << 20;  // [bytes]

static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the mailboxes need address-free atomics");

struct alignas(64) Mailbox {
  std::atomic<std::uint32_t> sequence{0};  // one more per post; the futex word
  std::atomic<std::uint32_t> sleeping{0};  // the waiter sleeps on the futex
};

enum class Kind : std::uint32_t { grid_point = 1, done = 2, failed = 3 };

struct Region {
  // Written by the engine before the worker starts.
  std::uint32_t magic;
  std::int64_t steps;
  double dt;                   // [s]
  char vectors[kVectorsSize];  // the vectors to report, in order ("vo lf#branch ...")
  std::uint64_t circuit_size;  // [bytes] of the circuit text after the region

  Mailbox to_engine;
  // The worker's message.
  Kind kind;
  std::int64_t k;              // grid point
  double values[kMaxVectors];  // the vectors' values at it
  std::uint32_t text_size;     // done: ngspice's warnings; failed: the reason
  char text[kTextSize];

  Mailbox to_worker;
  // The engine's answer.
  double leg1;         // [V]
  double leg2;         // [V]
  std::uint32_t stop;  // end the run early

  // The circuit text, lines separated by '\n', follows the region.
  char* circuit() { return reinterpret_cast<char*>(this) + sizeof(Region); }
};

// Bytes of a region carrying a circuit of `circuit_size` bytes.
inline std::size_t region_size(std::size_t circuit_size) { return sizeof(Region) + circuit_size; }

// Makes the next message visible to the other side, waking it if it sleeps.
void post(Mailbox& box);

enum class Wait { posted, timed_out };

// Waits until box.sequence differs from `seen`, at most `timeout_ms` [ms]
// (negative: for ever), spinning for `spin_us` [us] first.
Wait wait(Mailbox& box, std::uint32_t seen, int spin_us, int timeout_ms);

// Copies text into the region's message text, cut to fit.
void set_text(Region& region, const char* text, std::size_t size);

}  // namespace quorvane::ngspice::channel
