// A sweep plan, read from its TOML file: the base run (options of `quorvane
// simulate` by their names), grid axes, Monte Carlo distributions and which
// runs keep their waveforms. Every fault names the file, the line and the key.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::sweep {

class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an option takes, as the command that runs the plan tells the reader.
enum class OptionKind { unknown, number, integer, text };
struct OptionInfo {
  OptionKind kind = OptionKind::unknown;
  std::optional<double> default_value;  // numbers: the value when the plan gives none
};
using OptionLookup = std::function<OptionInfo(const std::string& name)>;

// One option's value: numbers exactly as doubles, text as written.
struct Value {
  bool is_number = false;
  double number = 0.0;
  std::string text;
  std::string as_argument() const;  // the command-line text (numbers: shortest exact decimal)
  bool operator==(const Value& other) const;
};

struct Setting {
  std::string name;  // option name without "--"
  Value value;
  int line = 0;
};

// A range axis as written: its values are computed from it, never stored.
struct Range {
  bool log = false;  // geometric steps; else linear
  double from = 0.0, to = 0.0;
  std::int64_t count = 1;
  bool integral = false;  // an integer option's: values written as integers
  Value at(std::int64_t i) const;
};

// A grid axis: a list of values, or a range that gives them by index.
struct Axis {
  std::string name;
  std::vector<Value> list;     // a list axis's values
  std::optional<Range> range;  // or a range axis
  int line = 0;
  std::int64_t size() const;
  Value value(std::int64_t i) const;  // 0 <= i < size()
};

enum class Distribution { uniform_percent, normal_percent, normal_sigma };

struct Variation {
  std::string name;
  Distribution distribution = Distribution::uniform_percent;
  double width = 0.0;              // ± [%], or σ [% of nominal or option units]
  std::optional<double> truncate;  // normal: samples kept within this many σ
  double nominal = 0.0;            // the base value (or the option's default)
  int line = 0;
};

struct MonteCarlo {
  std::int64_t samples = 0;
  std::uint64_t seed = 0;
  std::vector<Variation> variations;  // in order of their names
};

struct KeepWaveforms {
  bool failing = false;        // every run that fails or errs
  std::int64_t worst_thd = 0;  // the N runs with the highest THD
};

struct Plan {
  std::string file;
  std::vector<Setting> base;  // in file order
  std::vector<Axis> axes;     // in file order: the first varies slowest
  std::optional<MonteCarlo> monte_carlo;
  KeepWaveforms keep;
  // The SHA-256 of each file the plan names (a tuning, a netlist, a library), by
  // the path it gives; filled by the command that knows which options name files.
  std::map<std::string, std::string> file_digests;
  std::int64_t grid_points() const;  // product of the axis lengths (1 without axes)
  std::int64_t samples() const;      // Monte Carlo samples per grid point (1 without)
  std::int64_t run_count() const;    // grid points × Monte Carlo samples
  // The plan as one canonical text, its files' digests included: equal texts run the same runs.
  std::string canonical_text() const;
};

// The plan file's bytes: a regular file of at most 16 MiB without NUL bytes;
// throws PlanError naming it otherwise (a device, a FIFO, a folder).
std::string read_plan_text(const std::string& path);

// The runs a sweep takes without --max-runs, and the most it takes with it.
constexpr std::int64_t kDefaultMaxRuns = 1'000'000;
constexpr std::int64_t kMaxRuns = 100'000'000;

// Reads and checks the plan; throws PlanError("file:line: key: why"). A plan
// of more than `max_runs` runs is refused as its axes are read, before any is
// expanded.
Plan read_plan(const std::string& path, const OptionLookup& lookup, std::int64_t max_runs = kMaxRuns);

}  // namespace quorvane::sweep
