#include "write_rollback.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "sweep_folder.h"

namespace quorvane::workbench {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  return text.str();
}

}  // namespace

void WriteRollback::before_writing(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) throw std::runtime_error("cannot tell where " + path.string() + " is: " + ec.message());
  // The folders that are missing above it, outermost first: made on the way, removed on the way back.
  std::vector<fs::path> missing;
  for (fs::path p = absolute; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  for (const fs::path& p : missing) earlier_.push_back({p, std::nullopt, fs::perms::none});
  if (!missing.empty()) return;
  if (fs::is_directory(absolute, ec)) return;  // a folder that is there stays, whatever is put in it
  Earlier file{absolute, file_contents(absolute), fs::status(absolute, ec).permissions()};
  if (!file.contents) throw std::runtime_error("cannot read " + path.string() + ", which this step would replace");
  earlier_.push_back(std::move(file));
}

WriteRollback::~WriteRollback() {
  if (kept_) return;
  for (auto e = earlier_.rbegin(); e != earlier_.rend(); ++e) {
    std::error_code ec;
    if (!e->contents) {
      fs::remove(e->path, ec);  // a folder only when empty: what others put in it stays
      continue;
    }
    if (file_contents(e->path) == e->contents) continue;
    try {
      write_whole_file(e->path, *e->contents);
      fs::permissions(e->path, e->permissions, ec);
    } catch (const std::exception&) {
      // Nothing better to do while a failure is on its way out: the failure is what is reported.
    }
  }
}

}  // namespace quorvane::workbench
