// The paths one step writes, put back as they were when the step fails: a
// file or folder it made is removed (a folder only once it is empty again), a
// file it replaced gets its earlier contents back. Nothing that was there
// before is ever removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::workbench {

class WriteRollback {
 public:
  WriteRollback() = default;
  ~WriteRollback();  // rolls back, unless kept
  WriteRollback(const WriteRollback&) = delete;
  WriteRollback& operator=(const WriteRollback&) = delete;

  // Call before `path` (a file, or a folder with the folders above it) is written or made.
  void before_writing(const std::filesystem::path& path);
  // The step succeeded: everything it wrote stays.
  void keep() { kept_ = true; }

 private:
  struct Earlier {
    std::filesystem::path path;
    std::optional<std::string> contents;  // none: the path did not exist
    std::filesystem::perms permissions = std::filesystem::perms::none;
  };
  std::vector<Earlier> earlier_;
  bool kept_ = false;
};

}  // namespace quorvane::workbench
