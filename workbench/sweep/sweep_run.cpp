/*
 * Carries a sweep from its plan to the final counts. run_sweep() prepares the folder, opens the
 * store, marks the runs stored already and hands out the others as jobs; each result becomes a
 * row, and rows are inserted in batches. An unsharded sweep then repeats the chosen runs to keep
 * their folders. The closing counts are read back from the store, so they cover resumed runs as
 * well as new ones.
 */
#include "sweep_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <queue>

#include "run_case.h"
#include "sampling.h"
#include "store.h"
#include "sweep_inputs.h"
#include "sweep_options.h"
#include "sweep_progress.h"
#include "run_rows.h"
#include "sweep_workers.h"

namespace quorvane::workbench {
namespace {

// In a worker: one run, metrics and verdict only, through its own private copy of the library.
std::string run_one(const sweep::Plan& plan, std::int64_t index) {
  const auto start = std::chrono::steady_clock::now();
  const sweep::RunPoint point = sweep::run_point(plan, index);
  SweepRunOptions options;
  RunOutcome outcome;
  std::string error;
  std::string files;
  // A refused option, an unreadable or changed file and a failing case all end up as text in
  // `error`, so the run still returns a row that says why it has no outcome.
  try {
    options = run_options(point);
    options.options.analysis_threads = 1;  // the sweep runs its runs in parallel already
    // The files as this run reads them, and the same as when the sweep began.
    const FileDigests digests = run_file_digests(options.options);
    // Set before the comparison, so that the row records the digests even when
    // refuse_changed_files() throws.
    files = digests_text(digests);
    refuse_changed_files(digests, plan.file_digests);
    CaseRequest request;
    request.metrics_document = false;  // the row holds what the store keeps
    outcome = run_case(options.options, request).outcome;
  } catch (const std::exception& e) {
    error = e.what();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An empty `error` means the outcome was filled in; otherwise run_row() gets a null outcome.
  // options.values is empty if run_options() itself threw.
  sweep::Row row = run_row(point, options.values, error.empty() ? &outcome : nullptr, error, seconds);
  if (!files.empty()) row[column_at("input_files")] = files;
  return encode_row(row);
}

// In a worker: the run again, with everything `simulate` writes, into its folder.
std::string keep_one(const SweepRunSettings& s, std::int64_t index) {
  try {
    RunOptions o = run_options(sweep::run_point(s.plan, index)).options;
    o.output = SweepFolder(s.folder).kept_run(index).string();
    o.quiet = true;
    o.python = s.python;
    o.no_plots = s.no_plots;
    o.analysis_threads = 1;
    CaseRequest request;
    request.results_folder = true;  // a failing run's too: that is what it is kept for
    request.load_as = loader::LoadAs::shared_image;
    run_case(o, request);
  } catch (const std::exception& e) {
    // The prefix is six characters long, and run_sweep() cuts it off with substr(6) before
    // printing the warning, so the two must change together.
    return std::string("error ") + e.what();
  }
  return "kept";
}

// Runs to keep: the failing ones (if asked) and the worst N by THD, not kept yet.
std::vector<sweep_workers::Job> runs_to_keep(const SweepRunSettings& s, const sweep::Store& store) {
  const sweep::KeepWaveforms& keep = s.plan.keep;
  // With nothing to keep, the scan of the whole store is skipped.
  if (!keep.failing && keep.worst_thd == 0) return {};
  const std::size_t status = column_at("status");
  const std::size_t thd = column_at("thd50_pct");
  std::vector<std::int64_t> chosen;
  // The N highest THDs (the earlier run first among equals) in a heap of N, the one that ranks last on top.
  const auto ranks_before = [](const std::pair<double, std::int64_t>& a, const std::pair<double, std::int64_t>& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::priority_queue<std::pair<double, std::int64_t>, std::vector<std::pair<double, std::int64_t>>,
                      decltype(ranks_before)>
      by_thd(ranks_before);
  store.for_each_row([&](const sweep::Row& row) {
    const std::int64_t index = std::get<std::int64_t>(row[0]);
    // An 'interrupted' run is not chosen as failing: the store does not count it as done, so a
    // resumed sweep runs it again.
    if (keep.failing && std::get_if<std::string>(&row[status]) != nullptr &&
        std::get<std::string>(row[status]) != "pass" && std::get<std::string>(row[status]) != "interrupted") {
      chosen.push_back(index);
    }
    // A row whose THD cell holds no double, such as NULL, cannot be ranked and is passed over.
    const auto* value = std::get_if<double>(&row[thd]);
    if (value == nullptr || keep.worst_thd == 0) return;
    by_thd.emplace(*value, index);
    // With worst_thd = 2 and THDs of 5, 7 and 5 for runs 0, 1 and 2, the third row makes the heap
    // too large and run 2 is dropped: it ties with run 0 but comes later.
    if (static_cast<std::int64_t>(by_thd.size()) > keep.worst_thd) by_thd.pop();
  });
  for (; !by_thd.empty(); by_thd.pop()) chosen.push_back(by_thd.top().second);
  // A run can be both failing and among the worst. Sorting puts its two entries side by side,
  // which std::unique needs to drop one.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  std::vector<sweep_workers::Job> jobs;
  const SweepFolder folder(s.folder);
  for (std::int64_t index : chosen) {
    std::error_code ec;
    // An existing folder counts as kept, so resuming the sweep does not repeat that run.
    if (!std::filesystem::exists(folder.kept_run(index), ec)) jobs.push_back({index});
  }
  return jobs;
}

}  // namespace

std::vector<std::int64_t> shard_runs(std::int64_t run_count, const std::optional<Shard>& shard) {
  std::vector<std::int64_t> indexes;
  const std::int64_t first = shard ? shard->index : 0;
  const std::int64_t step = shard ? shard->count : 1;
  // Shard index 1 of 3 over 8 runs gets 1, 4 and 7. Shards with the same count never overlap, and
  // together they cover every run.
  for (std::int64_t i = first; i < run_count; i += step) indexes.push_back(i);
  return indexes;
}

void record_plan_facts(sweep::Store& store, const sweep::Plan& plan) {
  nlohmann::json axes = nlohmann::json::array();
  for (const sweep::Axis& axis : plan.axes) {
    std::string column = axis.name;
    // Columns use underscores where options use hyphens: "step-to" becomes "step_to".
    std::replace(column.begin(), column.end(), '-', '_');
    axes.push_back({{"option", axis.name}, {"column", column}, {"values", axis.size()}});
  }
  // Stays an empty array when the plan has no Monte Carlo part, so the fact is written either way.
  nlohmann::json varied = nlohmann::json::array();
  if (plan.monte_carlo) {
    for (const sweep::Variation& v : plan.monte_carlo->variations) {
      std::string column = v.name;
      std::replace(column.begin(), column.end(), '-', '_');
      varied.push_back(column);
    }
  }
  store.set_fact("axes", axes.dump());
  store.set_fact("varied", varied.dump());
  store.set_fact("runs", std::to_string(plan.run_count()));
  store.set_fact("samples", std::to_string(plan.samples()));
}

SweepCounts run_sweep(const SweepRunSettings& s) {
  const SweepFolder folder(s.folder);
  // Must come before the store is opened, since the store is a file inside this folder.
  folder.prepare();
  std::filesystem::path store_path = folder.store();
  if (s.shard) {
    std::filesystem::create_directories(folder.shards());
    store_path = folder.shard_store(s.shard->index, s.shard->count);
  }
  sweep::Store store(store_path.string(), sweep_columns(), s.plan.canonical_text(), s.shard ? s.shard->label() : "");
  record_plan_facts(store, s.plan);

  // The shard's runs by arithmetic, and a bit a run for those stored already: no list of runs.
  const std::int64_t run_count = s.plan.run_count();
  const std::int64_t first = s.shard ? s.shard->index : 0;
  const std::int64_t step = s.shard ? s.shard->count : 1;
  // With first 1 and step 3, run 4 belongs here (3 % 3 is 0) and run 5 does not. The range test
  // also protects `done`, which is indexed by run number only after mine() has accepted it.
  const auto mine = [&](std::int64_t i) { return i >= first && i < run_count && (i - first) % step == 0; };
  std::vector<bool> done(static_cast<std::size_t>(run_count), false);
  SweepCounts counts;
  store.for_each_index([&](std::int64_t i) {
    if (!mine(i) || done[static_cast<std::size_t>(i)]) return;
    done[static_cast<std::size_t>(i)] = true;
    ++counts.resumed;
  });
  // Rounds up: 8 runs, first 1 and step 3 give (7 + 2) / 3 = 3. A shard that starts past the last
  // run has none.
  counts.runs = first < run_count ? (run_count - first + step - 1) / step : 0;
  std::int64_t next_run = first;
  // Each call hands out the next run of this shard that is not stored, and moves next_run past it
  // so no run is given twice. next_run has no guard of its own, so calls must not overlap.
  const sweep_workers::JobSource next_job = [&]() -> std::optional<sweep_workers::Job> {
    while (next_run < run_count && done[static_cast<std::size_t>(next_run)]) next_run += step;
    if (next_run >= run_count) return std::nullopt;
    const sweep_workers::Job job{next_run};
    next_run += step;
    return job;
  };
  if (!s.quiet && counts.resumed > 0) {
    std::printf("resuming: %lld of %lld runs are in %s already\n", static_cast<long long>(counts.resumed),
                static_cast<long long>(counts.runs), store_path.string().c_str());
  }

  const std::int64_t samples = s.plan.samples();
  std::vector<sweep::Row> pending;
  // Starts at the resumed runs because the progress total includes them. this_run starts at zero,
  // so the failures shown are those of this session.
  std::int64_t finished = counts.resumed;
  StatusCounts this_run;
  SweepProgress progress(counts.runs, !s.quiet);
  sweep_workers::run_jobs(
      s.workers, next_job, [&](const sweep_workers::Job& job) { return run_one(s.plan, job.index); },
      [&](const sweep_workers::JobResult& r) {
        sweep::Row row;
        try {
          // A delivered line is decoded. Without one, the run gets a row marked interrupted or
          // lost, so every result handed back leads to a stored row.
          row = r.delivered     ? decode_row(r.line)
                : r.interrupted ? interrupted_run_row(r.job.index, samples, r.error)
                                : lost_run_row(r.job.index, samples, r.error);
        } catch (const std::exception& e) {
          // A line that cannot be decoded costs only its own run, which is recorded as lost while
          // the sweep goes on.
          row = lost_run_row(r.job.index, samples, std::string("the worker's result is unreadable: ") + e.what());
        }
        this_run.add(row);
        ++finished;
        pending.push_back(std::move(row));
      },
      [&] {
        // Stored first, then cleared and reported, so the progress line counts only runs already
        // in the store.
        store.insert(pending);
        pending.clear();
        progress.update(finished, this_run.fail, this_run.error);
      });
  progress.finish();

  // The kept runs' folders, only where the whole sweep's ranking is known.
  if (!s.shard) {
    const std::vector<sweep_workers::Job> keep = runs_to_keep(s, store);
    if (!keep.empty() && !s.quiet) std::printf("keeping the folders of %zu runs\n", keep.size());
    sweep_workers::run_jobs(
        s.workers, keep, [&](const sweep_workers::Job& job) { return keep_one(s, job.index); },
        [&](const sweep_workers::JobResult& r) {
          // Success takes both a delivered line and the exact word keep_one() returns. A failure
          // here only prints a warning; the run's row in the store stays as it is.
          if (!r.delivered || r.line != "kept") {
            std::fprintf(stderr, "quorvane: warning: run %lld's folder could not be written: %s\n",
                         static_cast<long long>(r.job.index), r.delivered ? r.line.substr(6).c_str() : r.error.c_str());
          }
        },
        [] {});
  }

  // The filter leaves out stored rows that are not this shard's, so the status counts cover the
  // same set of runs as counts.runs.
  store.for_each_row([&](const sweep::Row& row) {
    if (mine(std::get<std::int64_t>(row[0]))) counts.status.add(row);
  });
  return counts;
}

}  // namespace quorvane::workbench
