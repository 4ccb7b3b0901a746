// The files a sweep's runs read, named by the options --tuning, --netlist and
// --library: their SHA-256 digests are part of the plan's identity (a resume
// after one changed is refused, naming it) and are recorded with every run.
#pragma once

#include <map>
#include <string>

#include "plan.h"
#include "run_options.h"

namespace quorvane::workbench {

using FileDigests = std::map<std::string, std::string>;  // the path as given -> SHA-256 (hexadecimal)

// Fills plan.file_digests with every file named in [base] or on an axis;
// throws sweep::PlanError naming the plan's line when one is not a readable regular file.
void digest_named_files(sweep::Plan& plan);

// The digests of the files one run reads, as they are now (the library beside this
// program included, where the run names no library or tuning); throws
// std::runtime_error naming a file it cannot read.
FileDigests run_file_digests(const RunOptions& options);

// Throws std::runtime_error naming the first file whose digest in `now` is not the plan's.
void refuse_changed_files(const FileDigests& now, const FileDigests& plan);

// The digests as one JSON object, for the store's column input_files.
std::string digests_text(const FileDigests& digests);

}  // namespace quorvane::workbench
