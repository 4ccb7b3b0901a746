/*
 * Finds the running program's file and folder, asking the system on each call unless a host has
 * set a path, which then takes precedence. Failure gives an empty path, and so an empty folder.
 */
#include "program_folder.h"

#include <string>
#include <system_error>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

namespace quorvane::loader {
namespace {

std::filesystem::path& program_path_override() {
  static std::filesystem::path path;
  return path;
}

}  // namespace

void set_program_path(const std::filesystem::path& tool) { program_path_override() = tool; }

std::filesystem::path program_path() {
  if (!program_path_override().empty()) return program_path_override();
#if defined(_WIN32)
  char buffer[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A result that fills the buffer means the path was cut off, so it counts as unknown.
  if (length == 0 || length >= sizeof buffer) return {};
  return std::filesystem::path(std::string(buffer, length));
#else
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
#endif
}

std::filesystem::path program_folder() { return program_path().parent_path(); }

}  // namespace quorvane::loader
