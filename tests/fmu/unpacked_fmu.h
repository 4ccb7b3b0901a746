// An FMU unzipped into a fresh temporary folder, removed again with the
// object. Entry names that would land outside the folder are refused.
#pragma once

#include <string>
#include <vector>

namespace quorvane::fmu_import {

class UnpackedFmu {
 public:
  explicit UnpackedFmu(const std::string& fmu_path);  // throws std::runtime_error
  ~UnpackedFmu();
  UnpackedFmu(const UnpackedFmu&) = delete;
  UnpackedFmu& operator=(const UnpackedFmu&) = delete;

  const std::string& dir() const { return dir_; }
  // Every entry of the zip in its order, folders with their trailing '/'.
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::string dir_;
  std::vector<std::string> entries_;
};

}  // namespace quorvane::fmu_import
