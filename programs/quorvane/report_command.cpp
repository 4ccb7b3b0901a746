/*
 * Sets up the report subcommand, which turns a folder path and the row choice for a sweep's page
 * into one write_report call, then prints the page's path and size.
 */
#include "report_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "report_folder.h"
#include "results_folder.h"

namespace quorvane::cli {
namespace {

struct ReportOptions {
  std::string folder;
  report::SweepPageChoice sweep;
  bool quiet = false;
};

}  // namespace

void add_report_command(CLI::App& app) {
  // Shared with the callback below, since parsing fills the fields after this function has
  // returned.
  auto o = std::make_shared<ReportOptions>();
  CLI::App* c = app.add_subcommand(
      "report",
      "Write report.html again for an existing results folder (of simulate, loop, stability or sweep): one\n"
      "self-contained page with the verdict, the metrics and interactive charts, that opens offline.");
  c->add_option("folder", o->folder, "the results folder")->required();
  c->add_option("--rows", o->sweep.max_rows, "a sweep's page: runs its table holds at most")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000}))
      ->capture_default_str();
  c->add_option("--rows-by", o->sweep.rows_by,
                "a sweep's page: with more runs than --rows, those with the highest of this metric (a column of "
                "the store)")
      ->capture_default_str();
  c->add_flag("-q,--quiet", o->quiet, "print nothing but errors");
  c->callback([o] {
    const std::filesystem::path folder = workbench::folder_path(o->folder);
    // The second argument is the last component of the path, so runs/resistive passes resistive.
    const report::WrittenReport written = report::write_report(folder, folder.filename().string(), o->sweep);
    if (!o->quiet) {
      // Megabytes here are decimal: 2500000 bytes print as 2.5 MB.
      std::printf("report in %s (%.1f MB)\n", written.path.string().c_str(), static_cast<double>(written.bytes) / 1e6);
    }
  });
}

}  // namespace quorvane::cli
