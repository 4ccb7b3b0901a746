/*
 * Reads a file under a size limit and parses it, turning malformed text or a top level that is not
 * an object into a FolderFileError naming the path.
 */
#include "folder_json.h"

#include "folder_table.h"

namespace quorvane::report {

nlohmann::json read_folder_json(const std::filesystem::path& path) {
  constexpr std::uintmax_t kLimit = std::uintmax_t{256} << 20;  // [B]
  const std::string text = read_whole_file(path, kLimit);
  // With exceptions off, a syntax error comes back as a discarded value.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) throw FolderFileError(path.string() + " is not valid JSON");
  if (!value.is_object()) throw FolderFileError(path.string() + " does not hold a JSON object");
  return value;
}

}  // namespace quorvane::report
