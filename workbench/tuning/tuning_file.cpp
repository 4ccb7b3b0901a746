#include "tuning_file.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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
    if (!j.is_number() || !std::isfinite(j.get<double>())) fail(key + " must be a finite number");
    return j.get<double>();
  }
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

}  // namespace

analysis::Tuning read_tuning_file(const std::string& path) {
  const Reader reader(path);
  // A tuning is a few hundred bytes; a device or a folder is no tuning file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) reader.fail("cannot be read (not a regular file)");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxTuningFileBytes) reader.fail("cannot be read, or is larger than 1 MiB");
  std::ifstream file(path, std::ios::binary);
  if (!file) reader.fail("cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) reader.fail("cannot be read");
  const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) reader.fail("is not valid JSON");
  if (!j.is_object()) reader.fail("must hold one JSON object");
  reader.only_keys(j, {"proportional_gain", "control_period_s", "fundamental_Hz", "sections"}, "");
  if (!j.contains("proportional_gain")) reader.fail("proportional_gain is missing");
  if (!j.contains("sections")) reader.fail("sections is missing");

  analysis::Tuning tuning;
  tuning.proportional_gain = reader.number(j["proportional_gain"], "proportional_gain");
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
    if (!s["harmonic"].is_number_integer() || s["harmonic"].get<long long>() < 1 ||
        s["harmonic"].get<long long>() > 100000) {
      reader.fail(where + ".harmonic must be a whole number from 1");
    }
    const int harmonic = s["harmonic"].get<int>();
    // At or above half the control rate a section has no resonance of its own.
    if (harmonic * tuning.fundamental >= 0.5 / tuning.control_period) {
      reader.fail(where + ".harmonic " + std::to_string(harmonic) + " lies at or above half the control rate");
    }
    const double gain = reader.number(s["gain"], where + ".gain");
    if (std::fabs(gain) > 1e9) reader.fail(where + ".gain must be within +-1e9");
    tuning.sections.push_back({harmonic, gain});
  }
  return tuning;
}

nlohmann::json tuning_json(const analysis::Tuning& tuning, const std::string& path) {
  nlohmann::json sections = nlohmann::json::array();
  for (const ResonantCoefficients& row : analysis::resonant_coefficients(tuning)) {
    sections.push_back({{"harmonic", row.harmonic}, {"b", row.b}, {"a", row.a}});
  }
  nlohmann::json gains = nlohmann::json::array();
  for (const analysis::ResonantGain& s : tuning.sections) gains.push_back({{"harmonic", s.harmonic}, {"gain", s.gain}});
  return {{"file", path},
          {"proportional_gain", tuning.proportional_gain},
          {"control_period_s", tuning.control_period},
          {"fundamental_Hz", tuning.fundamental},
          {"sections", gains},
          {"table", sections}};
}

}  // namespace quorvane::tuning
