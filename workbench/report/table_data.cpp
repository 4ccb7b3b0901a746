/*
 * Turns a table into page JSON, listing names apart because the arrays object does not keep column
 * order.
 */
#include "table_data.h"

#include "base64_arrays.h"

namespace quorvane::report {

nlohmann::json table_data(const Table& table) {
  nlohmann::json arrays = nlohmann::json::object();
  for (std::size_t c = 0; c < table.names.size(); ++c) arrays[table.names[c]] = float64_array(table.columns[c]);
  return {{"names", table.names}, {"arrays", arrays}};
}

}  // namespace quorvane::report
