/*
 * Reads a tuning from a JSON file and refuses whatever it does not fully understand; it also turns
 * a tuning back into JSON for output. Reading goes from the outside in: file type and size, raw
 * text, JSON syntax and duplicate keys, then the top-level values, and last the sections. The
 * sections come last because their frequency limit depends on the period and fundamental checked
 * before them. Every refusal goes through Reader::fail, which throws std::invalid_argument with
 * the path in its message.
 */
#include "tuning_file.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane/resonant_coefficients.h"

namespace quorvane::tuning {
namespace {

constexpr std::uintmax_t kMaxTuningFileBytes = 1u << 20;

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("tuning file " + path_ + ": " + what);
  }
  double number(const nlohmann::json& j, const std::string& key) const {
    // Whole numbers are accepted too, since is_number() covers integers and floating point. `key`
    // serves only to name the value in the message.
    if (!j.is_number() || !std::isfinite(j.get<double>())) fail(key + " must be a finite number");
    return j.get<double>();
  }
  // Without this check a misspelt optional key would be ignored and the default used in its place.
  // `where` is appended to the message and is empty for the top level.
  void only_keys(const nlohmann::json& object, std::initializer_list<const char*> keys,
                 const std::string& where) const {
    for (const auto& item : object.items()) {
      bool known = false;
      for (const char* key : keys) known = known || item.key() == key;
      if (!known) fail("unknown key \"" + item.key() + "\"" + where);
    }
  }

 private:
  std::string path_;
};

// A parser callback that notes in `duplicate` the first key an object names
// twice (the parser itself keeps the last value without a word).
nlohmann::json::parser_callback_t duplicate_key_finder(std::string& duplicate) {
  // Holds one set of keys per open object, innermost last, so "harmonic" may appear in every
  // section but only once in each. It is shared because the callback is a std::function, whose
  // copies must all work on the same stack.
  auto open_objects = std::make_shared<std::vector<std::set<std::string>>>();
  return [open_objects, &duplicate](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open_objects->emplace_back();
    if (event == Event::object_end && !open_objects->empty()) open_objects->pop_back();
    // The insert has to run for every key, so it stands before the duplicate.empty() test; that
    // test then keeps the first repeated key found. `duplicate` is held by reference and must
    // outlive the parse.
    if (event == Event::key && !open_objects->empty() && parsed.is_string() &&
        !open_objects->back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
      duplicate = parsed.get<std::string>();
    }
    // True tells the parser to keep the value; the callback only observes.
    return true;
  };
}

}  // namespace

Tuning read_tuning_file(const std::string& path) {
  const Reader reader(path);
  // A tuning is a few hundred bytes; a device or a folder is no tuning file.
  std::error_code error;
  // Tested before opening, because opening a FIFO could block until something writes to it.
  if (!std::filesystem::is_regular_file(path, error)) reader.fail("cannot be read (not a regular file)");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxTuningFileBytes) reader.fail("cannot be read, or is larger than 1 MiB");
  std::ifstream file(path, std::ios::binary);
  if (!file) reader.fail("cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) reader.fail("cannot be read");
  // An empty file gives empty content here and is refused below as invalid JSON.
  const std::string content = text.str();
  // The parser stops at a NUL byte and would take the text before it for the file.
  const std::size_t nul = content.find('\0');
  if (nul != std::string::npos)
    reader.fail("holds a NUL byte at byte " + std::to_string(nul) + ", so it is not JSON text");
  std::string duplicate;
  // The final `false` turns parser exceptions off: a syntax error returns a discarded value, which
  // is checked below.
  const nlohmann::json j = nlohmann::json::parse(content, duplicate_key_finder(duplicate), false);
  // Checked before the syntax result, so a file with both faults is reported for its repeated key.
  if (!duplicate.empty()) reader.fail("names the key \"" + duplicate + "\" twice in one object");
  if (j.is_discarded()) reader.fail("is not valid JSON");
  if (!j.is_object()) reader.fail("must hold one JSON object");
  reader.only_keys(j, {"proportional_gain", "control_period_s", "fundamental_Hz", "sections"}, "");
  if (!j.contains("proportional_gain")) reader.fail("proportional_gain is missing");
  if (!j.contains("sections")) reader.fail("sections is missing");

  Tuning tuning;
  tuning.proportional_gain = reader.number(j["proportional_gain"], "proportional_gain");
  // An absent key keeps the default from Tuning, and the range check below applies to either
  // value.
  if (j.contains("control_period_s")) tuning.control_period = reader.number(j["control_period_s"], "control_period_s");
  if (!(tuning.control_period >= 1e-7 && tuning.control_period <= 1e-1)) {
    reader.fail("control_period_s must be 1e-7 to 0.1 s");
  }
  if (j.contains("fundamental_Hz")) tuning.fundamental = reader.number(j["fundamental_Hz"], "fundamental_Hz");
  if (!(tuning.fundamental > 0.0 && tuning.fundamental <= 1e4))
    reader.fail("fundamental_Hz must be above 0, to 1e4 Hz");

  const nlohmann::json& sections = j["sections"];
  if (!sections.is_array() || sections.empty() || sections.size() > kMaxResonantSections) {
    reader.fail("sections must be a list of 1 to " + std::to_string(kMaxResonantSections) + " sections");
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::string where = "sections[" + std::to_string(i) + "]";
    const nlohmann::json& s = sections[i];
    if (!s.is_object() || !s.contains("harmonic") || !s.contains("gain")) {
      reader.fail(where + " must be an object with harmonic and gain");
    }
    reader.only_keys(s, {"harmonic", "gain"}, " in " + where);
    // The type is tested first, so 3.0 or "3" is refused before any conversion. The range is
    // checked as long long, so the later conversion to int cannot overflow.
    if (!s["harmonic"].is_number_integer() || s["harmonic"].get<long long>() < 1 ||
        s["harmonic"].get<long long>() > 100000) {
      reader.fail(where + ".harmonic must be a whole number from 1");
    }
    // The limit below compares frequencies: at 50 Hz and a period of 1e-4 s it is 0.5 / 1e-4 =
    // 5000 Hz, so harmonic 99 (4950 Hz) passes and harmonic 100 is refused.
    const int harmonic = s["harmonic"].get<int>();
    // At or above half the control rate a section has no resonance of its own.
    if (harmonic * tuning.fundamental >= 0.5 / tuning.control_period) {
      reader.fail(where + ".harmonic " + std::to_string(harmonic) + " lies at or above half the control rate");
    }
    const double gain = reader.number(s["gain"], where + ".gain");
    // Only the size is limited; zero and negative gains are accepted.
    if (std::fabs(gain) > 1e9) reader.fail(where + ".gain must be within +-1e9");
    // File order is kept, because the section outputs are summed in this order.
    tuning.sections.push_back({harmonic, gain});
  }
  return tuning;
}

// Gives both the inputs and the coefficients computed from them. The local `sections` holds the
// coefficient rows and goes out as "table", while `gains` goes out as "sections", the key that
// read_tuning_file expects. The third coefficient is left out, being just -b.
nlohmann::json tuning_json(const Tuning& tuning, const std::string& path) {
  nlohmann::json sections = nlohmann::json::array();
  for (const ResonantCoefficients& row : resonant_coefficients(tuning)) {
    sections.push_back({{"harmonic", row.harmonic}, {"b", row.b}, {"a", row.a}});
  }
  nlohmann::json gains = nlohmann::json::array();
  for (const ResonantGain& s : tuning.sections) gains.push_back({{"harmonic", s.harmonic}, {"gain", s.gain}});
  return {{"file", path},
          {"proportional_gain", tuning.proportional_gain},
          {"control_period_s", tuning.control_period},
          {"fundamental_Hz", tuning.fundamental},
          {"sections", gains},
          {"table", sections}};
}

}  // namespace quorvane::tuning
