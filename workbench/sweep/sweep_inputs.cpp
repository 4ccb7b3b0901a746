#include "sweep_inputs.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "controller_library.h"
#include "file_digest.h"

namespace quorvane::workbench {
namespace {

// The options of a run that name a file it reads.
constexpr const char* kFileOptions[] = {"tuning", "netlist", "library", "controller-fmu"};

bool names_file(const std::string& option) {
  for (const char* name : kFileOptions) {
    if (option == name) return true;
  }
  return false;
}

// A regular file's SHA-256. Checked first: a FIFO or a device would never end the digest.
std::string digest_of(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("cannot read " + path + " (not a regular file)");
  const std::optional<std::string> digest = file_sha256(path);
  // A build without OpenSSL cannot tell the files apart by their contents.
  return digest ? *digest : "unknown (built without SHA-256)";
}

void add_named(FileDigests& digests, const sweep::Plan& plan, const std::string& option, const std::string& path,
               int line) {
  if (!names_file(option) || path.empty() || digests.count(path) != 0) return;
  try {
    digests[path] = digest_of(path);
  } catch (const std::exception& e) {
    throw sweep::PlanError(plan.file + ":" + std::to_string(line) + ": " + option + ": " + e.what());
  }
}

}  // namespace

void digest_named_files(sweep::Plan& plan) {
  FileDigests digests;
  for (const sweep::Setting& s : plan.base) add_named(digests, plan, s.name, s.value.text, s.line);
  for (const sweep::Axis& axis : plan.axes) {
    if (!names_file(axis.name)) continue;
    for (const sweep::Value& v : axis.list)
      add_named(digests, plan, axis.name, v.text, axis.line);  // files: list axes only
  }
  plan.file_digests = digests;
}

FileDigests run_file_digests(const RunOptions& options) {
  FileDigests digests;
  for (const std::string* path : {&options.tuning, &options.netlist, &options.library, &options.controller_fmu}) {
    if (!path->empty() && digests.count(*path) == 0) digests[*path] = digest_of(*path);
  }
  // The library beside this program, where the run names none: the controller it ran all the same.
  if (options.tuning.empty() && options.library.empty() && options.controller_fmu.empty()) {
    const std::string library = loader::default_library_path();
    digests[library] = digest_of(library);
  }
  return digests;
}

void refuse_changed_files(const FileDigests& now, const FileDigests& plan) {
  for (const auto& [path, digest] : now) {
    const auto named = plan.find(path);
    if (named != plan.end() && named->second != digest) {
      throw std::runtime_error("the file " + path + " changed during the sweep (SHA-256 " + named->second +
                               " when it began, " + digest + " now)");
    }
  }
}

std::string digests_text(const FileDigests& digests) { return nlohmann::json(digests).dump(); }

}  // namespace quorvane::workbench
