#include "csv_reader_harness.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "number_format.h"
#include "output_file.h"
#include "same_value.h"
#include "trace_csv.h"

namespace quorvane::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxRows = 1 << 16;  // a bound on the work of one input, not on the reader

// parse_double on the raw bytes: when it reads a number, format_double must
// give text that reads back as the same value.
std::string check_number_text(std::string_view text) {
  double value = 0.0;
  if (!trace::parse_double(text, value)) return "";
  double again = 0.0;
  const std::string formatted = trace::format_double(value);
  if (!trace::parse_double(formatted, again) || !trace::same_value(value, again)) {
    return "parse_double read a number that format_double (\"" + formatted + "\") does not give back";
  }
  return "";
}

}  // namespace

std::string check_csv_reader(const std::string& work_folder, const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (std::string problem = check_number_text(bytes); !problem.empty()) return problem;

  fs::create_directories(work_folder);
  const std::string input_path = (fs::path(work_folder) / "input.csv").string();
  const std::string output_path = (fs::path(work_folder) / "output.csv").string();
  {
    std::ofstream input(input_path, std::ios::binary | std::ios::trunc);
    input.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!input) return "cannot write " + input_path;
  }
  std::error_code ignored;
  fs::remove(output_path, ignored);

  // Read every row and copy it to an output trace, as replay does.
  std::vector<std::vector<double>> rows;
  try {
    trace::CsvReader reader(input_path);
    trace::OutputFile output(output_path);
    // Columns named as a writer names them: the check is on the values.
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= reader.columns().size(); ++i) names.push_back("c" + std::to_string(i));
    trace::CsvWriter writer(output.stream(), names);
    std::vector<double> row;
    while (rows.size() < kMaxRows && reader.next_row(row)) {
      if (row.size() != reader.columns().size()) return "a row has a different width than the header";
      writer.write_row(row.data());
      rows.push_back(row);
    }
    output.commit();
  } catch (const trace::TraceError& error) {
    if (std::strlen(error.what()) == 0) return "a TraceError without a message";
    if (std::string_view(error.what()).find(input_path) == std::string_view::npos &&
        std::string_view(error.what()).find(output_path) == std::string_view::npos) {
      return std::string("a TraceError that names no file: ") + error.what();
    }
    if (fs::exists(output_path)) return std::string("an output file is left after: ") + error.what();
    return "";
  }

  // What was written reads back as the same rows.
  try {
    trace::CsvReader written(output_path);
    std::vector<double> row;
    std::size_t index = 0;
    while (written.next_row(row)) {
      if (index >= rows.size()) return "the output has more rows than were written";
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (!trace::same_value(row[i], rows[index][i])) {
          return "row " + std::to_string(index + 1) + " column " + std::to_string(i + 1) +
                 " does not read back as written";
        }
      }
      ++index;
    }
    if (index != rows.size()) return "the output has fewer rows than were written";
  } catch (const trace::TraceError& error) {
    return std::string("the written output does not read back: ") + error.what();
  }
  return "";
}

}  // namespace quorvane::fuzz
