// A sweep's runs on this machine: the plan's runs (or one shard's) that its
// store still lacks, on worker processes, each committed as it ends; then the
// runs whose folders the plan keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plan.h"
#include "store.h"
#include "sweep_folder.h"
#include "run_rows.h"

namespace quorvane::workbench {

struct Shard {
  int index = 0;  // 0 .. count - 1: runs index, index + count, ...
  int count = 1;
  std::string label() const { return std::to_string(index) + "/" + std::to_string(count); }
};

struct SweepRunSettings {
  sweep::Plan plan;
  std::filesystem::path folder;
  int workers = 1;
  bool quiet = false;
  std::optional<Shard> shard;
  std::string python;
  bool no_plots = false;  // the kept runs' folders without plots
};

struct SweepCounts {
  std::int64_t runs = 0;     // of the plan (or shard)
  std::int64_t resumed = 0;  // already in the store
  StatusCounts status;
};

// The indexes of a shard's runs (all runs without a shard).
std::vector<std::int64_t> shard_runs(std::int64_t run_count, const std::optional<Shard>& shard);

// Runs what is missing; throws on a store or plan it cannot use (before any run).
SweepCounts run_sweep(const SweepRunSettings& settings);

// The store's facts about the plan that the summary and the plots read.
void record_plan_facts(sweep::Store& store, const sweep::Plan& plan);

}  // namespace quorvane::workbench
