// Console output of Google Benchmark, then the ratios of chosen pairs of
// benchmarks from the same run (the new way against today's, or against the
// floor), so a drift of the machine's speed hits both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorvane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    const char* label;
    const char* measured;  // benchmark names
    const char* against;
    double target;  // the ratio to stay within (0: none)
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the set.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      time_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  void print_ratios(const char* title, const std::vector<Pair>& pairs) const {
    std::printf("\n%s\n%-44s %12s %12s %8s %8s\n", title, "", "measured", "against", "ratio", "target");
    for (const Pair& p : pairs) {
      const double a = time(p.measured), b = time(p.against);
      if (std::isnan(a) || std::isnan(b)) continue;
      std::printf("%-44s %12.3f %12.3f %8.3f %8s\n", p.label, a, b, a / b,
                  p.target > 0.0
                      ? (std::to_string(p.target).substr(0, 4) + (a / b <= p.target ? " ok" : " MISS")).c_str()
                      : "");
    }
  }

 private:
  double time(const std::string& name) const {
    const auto found = time_.find(name);
    return found == time_.end() ? std::nan("") : found->second;
  }
  std::map<std::string, double> time_;  // per benchmark, in its own unit
};

// The benchmarks registered in this program, then the ratios of `pairs`.
inline int run_with_ratios(int argc, char** argv, const char* title, const std::vector<RatioReporter::Pair>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(title, pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quorvane::bench
