// A JSON file of a results folder, read with a size limit and a clear error.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace quorvane::report {

nlohmann::json read_folder_json(const std::filesystem::path& path);

}  // namespace quorvane::report
