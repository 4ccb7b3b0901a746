/*
 * Extracts a zip archive with libzip into a newly made temporary folder, which the destructor
 * deletes. The constructor does all the work, entry by entry: record the name, check it, make the
 * folders, copy the bytes. Archive and entry handles sit in unique_ptrs, so an exception on the
 * way still closes them.
 */
#include "unpacked_fmu.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace quorvane::fmu_import {
namespace {

// The archive is only read, so it is discarded, which closes it without writing anything back.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool stays_inside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // Compares whole path parts: "a/../b" is refused, while "a..b" passes.
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

UnpackedFmu::UnpackedFmu(const std::string& fmu_path) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(fmu_path.c_str(), ZIP_RDONLY, &error));
  if (!archive)
    throw std::runtime_error(fmu_path + ": not a readable zip (libzip error " + std::to_string(error) + ")");
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane_fmu_XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string must be writable and dir_ can be set only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, 0);
    if (name == nullptr) throw std::runtime_error(fmu_path + ": unreadable entry name");
    entries_.emplace_back(name);
    if (!stays_inside(name)) throw std::runtime_error(fmu_path + ": entry outside the FMU's folder: " + name);
    const std::filesystem::path target = std::filesystem::path(dir_) / name;
    // back() needs a non-empty name, which stays_inside has already ensured.
    if (entries_.back().back() == '/') {
      std::filesystem::create_directories(target);
      continue;
    }
    // A zip need not list a folder before the files in it, or at all.
    std::filesystem::create_directories(target.parent_path());
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), index, 0));
    if (!file) throw std::runtime_error(fmu_path + ": cannot open entry " + name);
    std::ofstream out(target, std::ios::binary);
    char buffer[65536];
    zip_int64_t read = 0;
    while ((read = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
      out.write(buffer, static_cast<std::streamsize>(read));
    // Closing flushes the last bytes, so a failed write shows in the test of `out` below.
    out.close();
    if (read < 0 || !out) throw std::runtime_error(fmu_path + ": cannot unpack entry " + name);
  }
}

UnpackedFmu::~UnpackedFmu() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace quorvane::fmu_import
