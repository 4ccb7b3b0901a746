// Two private copies of the library in one process: each image has a state of
// its own, whatever the other one is fed and however often it is called.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "private_library.h"

namespace quorvane {
namespace {

using testing::PrivateLibrary;

// A host's run: fixed step, inputs of call k (from 0).
struct Run {
  double dt;         // [s]
  double fsw;        // [Hz]
  double vdc;        // [V]
  double amplitude;  // [V], of the reference and the measurement
  double lag;        // [rad], of the measurement behind the reference

  void inputs(std::int64_t k, double in[QUORVANE_PU_INPUTS]) const {
    const double angle = 2.0 * 3.141592653589793 * 50.0 * (static_cast<double>(k) * dt);
    in[QUORVANE_PU_IN_FR] = 50.0;
    in[QUORVANE_PU_IN_VREF] = amplitude * std::sin(angle);
    in[QUORVANE_PU_IN_FSW] = fsw;
    in[QUORVANE_PU_IN_VDC] = vdc;
    in[QUORVANE_PU_IN_VO] = 0.97 * amplitude * std::sin(angle - lag);
    in[QUORVANE_PU_IN_IL] = 0.0;
  }
};

const Run kRunA{1e-6, 10000.0, 400.0, 311.0, 0.05};
const Run kRunB{1e-5, 800.0, 350.0, 200.0, -0.3};

using Trace = std::vector<std::array<double, QUORVANE_PU_OUTPUTS>>;

// One library image driven by one run, call by call.
class Host {
 public:
  explicit Host(const Run& run) : run_(run) {}
  void call(Trace* trace) {
    double in[QUORVANE_PU_INPUTS], out[QUORVANE_PU_OUTPUTS];
    run_.inputs(calls_, in);
    library_.step(static_cast<double>(calls_) * run_.dt, run_.dt, in, out);
    ++calls_;
    if (trace != nullptr) {
      trace->emplace_back();
      std::memcpy(trace->back().data(), out, sizeof out);
    }
  }
  std::int64_t calls() const { return calls_; }

 private:
  PrivateLibrary library_;
  Run run_;
  std::int64_t calls_ = 0;
};

Trace alone(const Run& run, std::int64_t calls) {
  Host host(run);
  Trace trace;
  for (std::int64_t i = 0; i < calls; ++i) host.call(&trace);
  return trace;
}

// Bit for bit, call by call; returns the first call that differs, or -1.
std::int64_t first_difference(const Trace& a, const Trace& b) {
  if (a.size() != b.size()) return static_cast<std::int64_t>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(a[i].data(), b[i].data(), sizeof(double) * 9) != 0) return static_cast<std::int64_t>(i);
  }
  return -1;
}

struct Interleaving {
  const char* name;
  int burst_a, burst_b;  // calls of each copy in turn
};

TEST(Isolation, TwoCopiesRunDifferentInputsAsIfAlone) {
  constexpr std::int64_t kCallsA = 30000;  // 300 carrier periods of copy A
  const Trace reference_a = alone(kRunA, kCallsA);
  const Interleaving cases[] = {
      {"call by call", 1, 1},
      {"one A, seven B", 1, 7},
      {"whole carrier periods of A, odd bursts of B", 100, 37},
      {"bursts of A across the sampling calls", 149, 3},
  };
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.name);
    Host a(kRunA), b(kRunB);
    Trace trace_a, trace_b;
    while (a.calls() < kCallsA) {
      for (int i = 0; i < c.burst_a && a.calls() < kCallsA; ++i) a.call(&trace_a);
      for (int i = 0; i < c.burst_b; ++i) b.call(&trace_b);
    }
    EXPECT_EQ(first_difference(trace_a, reference_a), -1);
    EXPECT_EQ(first_difference(trace_b, alone(kRunB, b.calls())), -1);
  }
}

TEST(Isolation, StateSurvivesAnyNumberOfCallsOfTheOtherCopy) {
  // A stops in the middle of a carrier period with a computation pending
  // (call 1100 samples); B then runs ten million calls.
  constexpr std::int64_t kBefore = 1100, kAfter = 5000;
  const Trace reference_a = alone(kRunA, kBefore + kAfter);
  Host a(kRunA), b(kRunB);
  Trace trace_a;
  for (std::int64_t i = 0; i < kBefore; ++i) a.call(&trace_a);
  ASSERT_EQ(trace_a.back()[8], 1.0) << "the pause no longer falls on a sampling call";
  for (std::int64_t i = 0; i < 10'000'000; ++i) b.call(nullptr);
  for (std::int64_t i = 0; i < kAfter; ++i) a.call(&trace_a);
  EXPECT_EQ(first_difference(trace_a, reference_a), -1);
}

}  // namespace
}  // namespace quorvane
