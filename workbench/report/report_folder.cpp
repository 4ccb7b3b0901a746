/*
 * Turns a results folder into one HTML page and puts it in the folder as report.html. folder_kind
 * picks the page maker, report_html renders that page in memory, and write_report saves it through
 * a partial file and a rename. Problems travel as exceptions up to write_report_beside_results,
 * which reduces them to a warning.
 */
#include "report_folder.h"

#include <cstdio>
#include <fstream>

#include "folder_table.h"
#include "loop_page.h"
#include "run_page.h"
#include "stability_page.h"
#include "removal_list.h"
#include "temporary_name.h"

namespace quorvane::report {
namespace fs = std::filesystem;

// The error_code overloads make a path that cannot be examined count as absent instead of
// throwing. A sweep needs both its marker and its database, and is tested before the run marker.
// Among marked runs the order decides: a folder with both metrics.json and loop.json is a run.
FolderKind folder_kind(const fs::path& folder) {
  std::error_code ec;
  const std::string shown = folder.string();
  if (!fs::is_directory(folder, ec)) throw FolderFileError(shown + " is not a folder");
  if (fs::is_regular_file(folder / ".quorvane-sweep", ec) && fs::is_regular_file(folder / "sweep.sqlite", ec)) {
    return FolderKind::sweep;
  }
  if (!fs::is_regular_file(folder / ".quorvane-run", ec)) {
    throw FolderFileError(shown +
                          " is not a results folder of quorvane (it has neither .quorvane-run nor a sweep's "
                          ".quorvane-sweep and sweep.sqlite)");
  }
  if (fs::is_regular_file(folder / "metrics.json", ec)) return FolderKind::run;
  if (fs::is_regular_file(folder / "loop.json", ec)) return FolderKind::loop;
  if (fs::is_regular_file(folder / "stability.json", ec)) return FolderKind::stability;
  throw FolderFileError(shown + " holds no metrics.json, loop.json or stability.json: no page is made for it");
}

std::string report_html(const fs::path& folder, const std::string& shown_name, const SweepPageChoice& sweep_choice,
                        const Table* held_waveforms) {
  try {
    switch (folder_kind(folder)) {
      case FolderKind::run:
        return render_page(run_page(folder, shown_name, held_waveforms));
      case FolderKind::loop:
        return render_page(loop_page(folder, shown_name));
      case FolderKind::stability:
        return render_page(stability_page(folder, shown_name));
      case FolderKind::sweep:
#if defined(QUORVANE_REPORT_WITH_SWEEP)
        return render_page(sweep_page(folder, shown_name, sweep_choice));
#else
        (void)sweep_choice;
        throw FolderFileError("a sweep's page is made by the Linux build, as its sweep is");
#endif
    }
  } catch (const nlohmann::json::exception& e) {
    // The page makers read fields with typed JSON calls that throw on a wrong type; naming the
    // folder here tells the user where the bad value is.
    throw FolderFileError("a file of " + folder.string() + " holds a value of an unexpected kind: " + e.what());
  }
  // Reached only if folder_kind returns a value outside the enum, since each case returns or
  // throws.
  throw FolderFileError("unknown folder kind");
}

WrittenReport write_report(const fs::path& folder, const std::string& shown_name, const SweepPageChoice& sweep_choice,
                           const Table* held_waveforms) {
  // The whole page is made before the disk is touched, so a failure here leaves an existing
  // report.html as it was.
  const std::string html = report_html(folder, shown_name, sweep_choice, held_waveforms);
  const fs::path target = folder / kReportFile;
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link named report.html is refused even
  // when it points to a regular file.
  if (fs::exists(fs::symlink_status(target, ec)) && !fs::is_regular_file(fs::symlink_status(target, ec))) {
    throw FolderFileError(target.string() + " exists and is not a regular file; it is left as it is");
  }
  const fs::path partial = cleanup::partial_name(target);
  const cleanup::ScopedRemoval removal(partial.string());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(html.data(), static_cast<std::streamsize>(html.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream has to be tested
    // after this call.
    out.close();
    if (!out) {
      fs::remove(partial, ec);
      throw FolderFileError("cannot write " + partial.string());
    }
  }
  fs::rename(partial, target, ec);
  if (ec) {
    // The message is copied first because the remove below overwrites ec.
    const std::string why = ec.message();
    fs::remove(partial, ec);
    throw FolderFileError("cannot put " + target.string() + " in place: " + why);
  }
  return {target, html.size()};
}

void write_report_beside_results(const std::filesystem::path& folder, const std::filesystem::path& final_path,
                                 const Table* held_waveforms) {
  try {
    // The page is titled with the final name, as the folder itself may still carry a temporary
    // one. final_path must not end in a separator, or filename() would be empty.
    write_report(folder, final_path.filename().string(), {}, held_waveforms);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane: warning: report.html was not written (%s); the other results are complete\n",
                 error.what());
  }
}

}  // namespace quorvane::report
