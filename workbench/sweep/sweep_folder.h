// The folder of a sweep: its store, the copy of its plan, the shard stores,
// the summary and plots, the Slurm job and the folders of the runs it keeps.
// It holds a marker file; a folder without one is used only if it is empty.
#pragma once

#include <filesystem>
#include <string>

namespace quorvane::workbench {

constexpr const char* kSweepMarker = ".quorvane-sweep";

class SweepFolder {
 public:
  explicit SweepFolder(std::filesystem::path root) : root_(std::move(root)) {}
  // Creates the folder (and its marker), or checks that an existing one is a sweep's.
  void prepare() const;
  // Throws std::runtime_error when prepare() would: the path is there and is no folder, or a
  // folder that is neither empty nor a sweep's. Writes nothing.
  void refuse_unusable() const;
  // Throws std::runtime_error unless the folder exists and holds the marker.
  void require_existing() const;
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path store() const { return root_ / "sweep.sqlite"; }
  std::filesystem::path plan_copy() const { return root_ / "plan.toml"; }
  std::filesystem::path shards() const { return root_ / "shards"; }
  std::filesystem::path shard_store(int shard, int shards) const;
  std::filesystem::path kept_runs() const { return root_ / "runs"; }
  std::filesystem::path kept_run(std::int64_t index) const;
  std::filesystem::path slurm() const { return root_ / "slurm"; }

 private:
  std::filesystem::path root_;
};

// Writes `text` to `path` in one step (a temporary file beside it, renamed).
void write_whole_file(const std::filesystem::path& path, const std::string& text);

}  // namespace quorvane::workbench
