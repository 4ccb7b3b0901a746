// quorvane sweep's speed: the scaling of a sweep of the default circuit on
// every core against one worker, and the cost of a run inside a sweep against
// the bare closed loop of the same run (library loaded once, no store).
// Usage: quorvane_sweep_benchmark [--runs N (1000)] [--duration S (0.3)] [--jobs J (every core)]
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builtin_engine.h"
#include "closed_loop.h"
#include "current_metrics_recorder.h"
#include "controller_library.h"
#include "run_metrics.h"
#include "run_verdict.h"

extern char** environ;

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr double kDt = 1e-6;  // [s]
constexpr int kBareRuns = 20;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of the whole process [s], every thread's: a run's analysis may
// spread over threads of its own, and the sweep's figure counts its workers'.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU time [s]: CPU time is what a loaded machine disturbs least.
struct Times {
  double wall = 0.0;
  double cpu = 0.0;
};

// The closed loop of one default run with its metrics and verdict, as a sweep's run computes them.
Times bare_run(simuser_fn* entry, std::int64_t steps) {
  const auto start = Clock::now();
  const double cpu_start = process_cpu_seconds();
  simulation::MetricsSettings settings;
  settings.steps = steps;
  settings.dt = kDt;
  simulation::MetricsRecorder metrics(settings, 1e-4);
  // 100 host steps per carrier period at the default 10 kHz and 1 us.
  simulation::CurrentMetricsRecorder currents(steps - simulation::analysis_window_samples(settings), 100, kDt);
  simulation::ClosedLoop loop(entry, kDt, simulation::ControllerInputs{}, {&metrics, &currents});
  plant::PowerStageParameters stage;
  plant::BuiltinEngine engine;
  engine.run(stage, steps, kDt, loop);
  simulation::RunMetrics result = metrics.result();
  result.currents = currents.result();
  const simulation::Verdict verdict = simulation::judge_run(result, simulation::RunConditions{});
  if (!verdict.passed) std::fprintf(stderr, "warning: the bare run fails its checks\n");
  return {seconds_since(start), process_cpu_seconds() - cpu_start};
}

Times run_sweep(const std::filesystem::path& plan, const std::filesystem::path& folder, int jobs) {
  std::filesystem::remove_all(folder);
  const std::vector<std::string> arguments = {QUORVANE_TOOL_PATH,   "sweep", plan.string(), "-o", folder.string(), "-j",
                                              std::to_string(jobs), "-q",    "--no-plots"};
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);  // the sweep and its workers, which it waited for
  const double wall = seconds_since(start);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the sweep with -j %d failed (status %d)\n", jobs, status);
    std::exit(2);
  }
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1000;
  double duration = 0.3;
  cpu_set_t set;
  int jobs = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--duration") == 0) duration = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::atoi(argv[i + 1]);
  }
  if (runs < 2 || !(duration >= 0.25) || jobs < 1) {
    std::fprintf(stderr, "usage: %s [--runs N >= 2] [--duration S >= 0.25] [--jobs J >= 1]\n", argv[0]);
    return 2;
  }
  const auto steps = static_cast<std::int64_t>(duration / kDt + 0.5);
  // As the sweep's workers do: freed run buffers stay with the allocator, so no run pays page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  loader::ControllerLibrary library(QUORVANE_PU_LIBRARY_PATH);
  std::vector<double> bare_walls, bare_cpus;
  for (int i = 0; i < kBareRuns; ++i) {
    const Times t = bare_run(library.entry(), steps);
    bare_walls.push_back(t.wall);
    bare_cpus.push_back(t.cpu);
  }
  // The same with a fresh private copy of the library loaded for each run, as a sweep's run does.
  std::vector<double> copy_walls;
  for (int i = 0; i < kBareRuns; ++i) {
    const auto start = Clock::now();
    loader::ControllerLibrary copy(QUORVANE_PU_LIBRARY_PATH, loader::LoadAs::private_copy);
    bare_run(copy.entry(), steps);
    copy_walls.push_back(seconds_since(start));
  }
  std::sort(copy_walls.begin(), copy_walls.end());
  std::sort(bare_walls.begin(), bare_walls.end());
  std::sort(bare_cpus.begin(), bare_cpus.end());
  const double bare = bare_walls[kBareRuns / 2];
  const double bare_cpu = bare_cpus[kBareRuns / 2];

  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("quorvane-sweep-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::filesystem::path plan = scratch / "plan.toml";
  // The default circuit, its DC link moved by a millivolt per run so that every run is its own.
  std::ofstream(plan) << "[base]\nduration = " << duration << "\n[axes]\nvdc = { linear = [400, "
                      << 400.0 + 0.001 * (runs - 1) << "], count = " << runs << " }\n";
  const Times one_times = run_sweep(plan, scratch / "one", 1);
  const Times all_times = run_sweep(plan, scratch / "all", jobs);
  const double one = one_times.wall;
  const double all = all_times.wall;
  std::filesystem::remove_all(scratch);

  const double per_run = one / runs;
  const double speed_up = one / all;
  std::printf("sweep of %d runs of the default circuit, %g s each (%lld steps)\n", runs, duration,
              static_cast<long long>(steps));
  const double cpu_per_run = one_times.cpu / runs;
  const double with_copy = copy_walls[kBareRuns / 2];
  std::printf("bare closed loop (median of %d):      %8.2f ms per run, CPU (all threads) %.2f ms\n", kBareRuns,
              1e3 * bare, 1e3 * bare_cpu);
  std::printf("bare, a private copy loaded per run:  %8.2f ms per run, %+.1f %%\n", 1e3 * with_copy,
              100.0 * (with_copy - bare) / bare);
  std::printf("sweep, -j 1:                          %8.2f ms per run (%.1f s), overhead %+.1f %%\n", 1e3 * per_run,
              one, 100.0 * (per_run - bare) / bare);
  std::printf("sweep, -j 1, CPU (all processes):     %8.2f ms per run, overhead %+.1f %%\n", 1e3 * cpu_per_run,
              100.0 * (cpu_per_run - bare_cpu) / bare_cpu);
  std::printf("sweep, -j %d, CPU (all processes):    %8.2f ms per run\n", jobs, 1e3 * all_times.cpu / runs);
  std::printf("sweep, -j %-3d                         %8.2f s, %.1f runs/s, %.2f runs/s/core\n", jobs, all, runs / all,
              runs / all / jobs);
  std::printf("speed-up %.2f on %d cores: %.2f x the core count (target 0.85)\n", speed_up, jobs, speed_up / jobs);
  return 0;
}
