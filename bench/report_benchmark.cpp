// The time the tool spends writing report.html for each kind of folder: the default run's folder
// (read back from waveforms.csv and the JSON files, as `quorvane report` does), the same with the
// waveform rows held in memory (as `simulate` writes it after its run), a step run, a loop, a
// stability map and a sweep. The folders are made once by the built tool in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "folder_table.h"
#include "report_folder.h"
#include "run_page.h"

namespace {

namespace fs = std::filesystem;

fs::path folders_root() {
  static const fs::path root = [] {
    const fs::path made = fs::temp_directory_path() / ("quorvane-report-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(made);
    const std::string tool = QUORVANE_TOOL_PATH;
    const std::string plan = QUORVANE_PLAN_DIR "/filter_grid.toml";
    const std::vector<std::string> commands = {
        tool + " simulate -q --no-plots --no-report -o " + (made / "run").string(),
        tool + " simulate -q --no-plots --no-report --load open --step-time 0.3 --step-to resistive -o " +
            (made / "step").string(),
        tool + " loop -q --no-plots --no-report -o " + (made / "loop").string(),
        tool + " stability -q --no-plots --no-report -o " + (made / "stability").string(),
        tool + " sweep -q --no-plots --no-report " + plan + " -o " + (made / "sweep").string(),
    };
    for (const std::string& command : commands) {
      const int status = std::system((command + " >/dev/null 2>&1").c_str());
      (void)status;  // a failing verdict (exit 1) still writes its folder; a missing folder fails below
    }
    return made;
  }();
  return root;
}

void write_page(benchmark::State& state, const char* folder) {
  const fs::path path = folders_root() / folder;
  std::uintmax_t bytes = 0;
  try {
    for (auto _ : state) bytes = quorvane::report::write_report(path, folder).bytes;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_run_page(benchmark::State& state) { write_page(state, "run"); }

// The drawn columns of the run's waveforms.csv, as a run holds them while it writes the file.
void BM_run_page_rows_held(benchmark::State& state) {
  const fs::path path = folders_root() / "run";
  std::uintmax_t bytes = 0;
  try {
    const quorvane::report::Table held =
        quorvane::report::read_csv_table(path / "waveforms.csv", &quorvane::report::drawn_waveform_columns());
    for (auto _ : state) bytes = quorvane::report::write_report(path, "run", {}, &held).bytes;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_step_run_page(benchmark::State& state) { write_page(state, "step"); }
void BM_loop_page(benchmark::State& state) { write_page(state, "loop"); }
void BM_stability_page(benchmark::State& state) { write_page(state, "stability"); }
void BM_sweep_page(benchmark::State& state) { write_page(state, "sweep"); }

BENCHMARK(BM_run_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_run_page_rows_held)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_step_run_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_loop_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_stability_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sweep_page)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folders_root(), ec);
  return 0;
}
