// Why the recorders run on the loop's own thread: what handing each grid
// point to a sink on another core would cost the loop, before any sink work.
// A stand-in loop (a dependent chain of about the closed loop's latency per
// step, then one GridSample-sized record of 18 doubles written into a ring of
// blocks) alone, and with a thread that reads every block as it is
// published. The reader does less than any real sink, so the difference is
// the hand-over itself: the cache lines the loop writes and another core
// reads, which the loop must take back before it writes them again.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr std::int64_t kSteps = 1'000'000;
constexpr std::size_t kBlock = 128;      // grid points per block
constexpr std::size_t kRingBlocks = 32;  // 32 x 128 x 144 B: 590 kB, about one core's L2
constexpr int kRecordValues = 18;        // doubles per grid point, as in GridSample

struct Record {
  double v[kRecordValues];
};

// The loop: about 10 ns of dependent arithmetic per step, then its record.
void run_loop(std::vector<Record>& ring, std::atomic<std::int64_t>& published,
              const std::atomic<std::int64_t>* consumed) {
  double x = 1.0;
  benchmark::DoNotOptimize(x);  // not a constant the compiler could carry through the chain
  std::int64_t block = 0;
  std::size_t filled = 0;
  for (std::int64_t k = 0; k < kSteps; ++k) {
    for (int r = 0; r < 5; ++r) x = x * 0.5 + 0.5;
    Record& record = ring[(static_cast<std::size_t>(block) % kRingBlocks) * kBlock + filled];
    for (int j = 0; j < kRecordValues; ++j) record.v[j] = x + j;
    if (++filled == kBlock) {
      filled = 0;
      published.store(++block, std::memory_order_release);
      // A full ring waits for the reader.
      if (consumed != nullptr) {
        while (block - consumed->load(std::memory_order_acquire) >= static_cast<std::int64_t>(kRingBlocks)) {
        }
      }
    }
  }
  benchmark::DoNotOptimize(x);
}

void BM_LoopAlone(benchmark::State& state) {
  std::vector<Record> ring(kRingBlocks * kBlock);
  std::atomic<std::int64_t> published{0};
  for (auto _ : state) run_loop(ring, published, nullptr);
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_LoopWithReader(benchmark::State& state) {
  std::vector<Record> ring(kRingBlocks * kBlock);
  for (auto _ : state) {
    std::atomic<std::int64_t> published{0}, consumed{0};
    const std::int64_t blocks = kSteps / static_cast<std::int64_t>(kBlock);
    std::thread reader([&] {
      double sum = 0.0;
      for (std::int64_t next = 0; next < blocks;) {
        if (published.load(std::memory_order_acquire) == next) continue;
        const Record* b = &ring[(static_cast<std::size_t>(next) % kRingBlocks) * kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
          double t = 0.0;
          for (int j = 0; j < kRecordValues; j += 2) t += b[i].v[j] - b[i].v[j + 1];
          sum += t;
        }
        consumed.store(++next, std::memory_order_release);
      }
      benchmark::DoNotOptimize(sum);
    });
    run_loop(ring, published, &consumed);
    reader.join();
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK(BM_LoopAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopWithReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quorvane::bench::run_with_ratios(
      argc, argv, "1 000 000 grid points [ms]; ns per step = ms",
      {{"loop with a reader thread / alone", "BM_LoopWithReader", "BM_LoopAlone", 0.0}});
}
