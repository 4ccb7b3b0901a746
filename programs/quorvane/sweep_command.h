// `quorvane sweep`: a plan of many closed-loop runs (grid axes, Monte Carlo)
// on every core or on a Slurm cluster, with a store, a summary and plots;
// `sweep collect` merges shard stores, `sweep status` shows and resubmits shards.
#pragma once

#include <CLI/CLI.hpp>

namespace quorvane::cli {

void add_sweep_command(CLI::App& app);

}  // namespace quorvane::cli
