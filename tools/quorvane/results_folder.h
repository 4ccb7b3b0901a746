// A results folder that appears only when the run is complete: it is written
// under a hidden temporary name beside its final place and renamed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::tool {

class ResultsFolder {
 public:
  // `known_files`: the names a results folder holds. An existing folder at
  // `path` is replaced on commit only if it holds nothing else (a previous
  // run); otherwise this throws std::runtime_error, as it does when the
  // folder cannot be written.
  ResultsFolder(const std::filesystem::path& path, std::vector<std::string> known_files);
  ~ResultsFolder();  // removes the temporary folder unless committed
  ResultsFolder(const ResultsFolder&) = delete;
  ResultsFolder& operator=(const ResultsFolder&) = delete;

  // Where to write a file of the results (inside the temporary folder).
  std::filesystem::path file(const std::string& name) const { return temporary_ / name; }
  const std::filesystem::path& temporary() const { return temporary_; }
  const std::filesystem::path& path() const { return path_; }
  void commit();

 private:
  void check_replaceable() const;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::vector<std::string> known_files_;
  bool committed_ = false;
};

}  // namespace quorvane::tool
