// A table file as page data: every column as a Float64 array by its name.
#pragma once

#include <nlohmann/json.hpp>

#include "folder_table.h"

namespace quorvane::report {

nlohmann::json table_data(const Table& table);

}  // namespace quorvane::report
