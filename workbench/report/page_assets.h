// The page's chart library (uPlot), its script and its styles, embedded at build time.
#pragma once

#include <string_view>

namespace quorvane::report {

extern const std::string_view kUplotScript;
extern const std::string_view kUplotStyles;
extern const std::string_view kReportScript;
extern const std::string_view kReportStyles;
// Each script's SHA-256 (hex), for the page's content policy.
extern const std::string_view kUplotScriptSha256;
extern const std::string_view kReportScriptSha256;

}  // namespace quorvane::report
