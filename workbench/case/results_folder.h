// A results folder that appears only when the run is complete: it is written
// under a hidden temporary name beside its final place and put in place at
// the end in one step. An existing folder is replaced only if a run wrote it:
// it holds the run marker and nothing but regular files with a run's names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "removal_list.h"

namespace quorvane::workbench {

// The file every results folder holds, which marks it as a run's and so as replaceable.
constexpr const char* kRunMarker = ".quorvane-run";

class ResultsFolder {
 public:
  // `known_files`: the names a results folder holds. Throws std::runtime_error
  // if `path` (a trailing separator allowed) exists and is not a folder a run
  // wrote, naming the first foreign entry, or if the folder cannot be written.
  ResultsFolder(const std::filesystem::path& path, std::vector<std::string> known_files);
  ~ResultsFolder();  // removes the temporary folder unless committed
  ResultsFolder(const ResultsFolder&) = delete;
  ResultsFolder& operator=(const ResultsFolder&) = delete;

  // Where to write a file of the results (inside the temporary folder).
  std::filesystem::path file(const std::string& name) const { return temporary_ / name; }
  // Writes a whole file of the results; throws std::runtime_error if it cannot.
  void write_file(const std::string& name, const std::string& text) const;
  const std::filesystem::path& temporary() const { return temporary_; }
  const std::filesystem::path& path() const { return path_; }
  // Puts the folder in place; a concurrent run's folder under the same name is replaced too.
  void commit();

 private:
  // Throws unless `folder` is absent, empty or a run's folder; `shown` names it in the message.
  void check_replaceable(const std::filesystem::path& folder) const;
  void put_in_place();
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::vector<std::string> known_files_;
  cleanup::ScopedRemoval removal_;
};

// The path without trailing separators; throws std::invalid_argument for a
// name that is no folder of its own ("", ".", "..", "/").
std::filesystem::path folder_path(const std::string& text);

}  // namespace quorvane::workbench
