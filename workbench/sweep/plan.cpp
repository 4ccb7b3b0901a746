/*
 * Reads a sweep plan from a TOML file into a Plan and answers questions about the runs it
 * describes. read_plan loads the text under size and file-type checks, parses it, reads the base
 * settings first and then the other sections in file order, asking the caller's lookup what kind
 * each option is. The run count is checked after each axis and after the Monte Carlo section, so
 * an oversized plan is refused early. Problems are thrown as PlanError, with file, line and key
 * once the text has been loaded. Ranges stay as formulas, and their values are computed by index
 * when asked for.
 */
#include "plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <toml++/toml.h>

#include "number_format.h"

namespace quorvane::sweep {
namespace {

// Bounds a range's count, and with it the loop in read_range that checks an integer range value by
// value.
constexpr std::int64_t kMaxAxisValues = 1'000'000;
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53: integers beyond lose digits as doubles
// [bytes] A plan is a few kilobytes of TOML; this holds an axis of a million listed values.
constexpr std::int64_t kMaxPlanBytes = std::int64_t{16} << 20;

// Turns TOML nodes into checked values. A refusal ends in fail_at and reads like "plan.toml:12:
// keep.failing: must be true or false". Both fail methods are marked noreturn and throw, which is
// why the code after a failed null check can use the pointer without an else branch.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void fail(const toml::node& node, const std::string& key, const std::string& why) const {
    fail_at(static_cast<int>(node.source().begin.line), key, why);
  }
  [[noreturn]] void fail_at(int line, const std::string& key, const std::string& why) const {
    throw PlanError(file_ + ":" + std::to_string(line) + ": " + key + ": " + why);
  }
  static int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

  double number(const toml::node& node, const std::string& key) const {
    double value = 0.0;
    if (const auto* i = node.as_integer()) {
      value = static_cast<double>(i->get());
      if (std::fabs(value) > kExactIntegers) fail(node, key, "the integer is too large to be exact");
    } else if (const auto* f = node.as_floating_point()) {
      value = f->get();
    } else {
      fail(node, key, "must be a number");
    }
    // TOML allows inf and nan as floats. Refusing them here means that the range and width checks
    // further on compare finite numbers.
    if (!std::isfinite(value)) fail(node, key, "must be a finite number");
    return value;
  }

  // Both limits are included. A float is refused even when whole, so a count has to be written 10,
  // not 10.0; options of integer kind are more lenient, see option_value.
  std::int64_t integer(const toml::node& node, const std::string& key, std::int64_t low, std::int64_t high) const {
    const auto* i = node.as_integer();
    if (i == nullptr) fail(node, key, "must be an integer");
    if (i->get() < low || i->get() > high) {
      fail(node, key, "must be from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return i->get();
  }

  // A value of an option of the given kind.
  Value option_value(const toml::node& node, const std::string& key, OptionKind kind) const {
    Value value;
    if (kind == OptionKind::text) {
      const auto* s = node.as_string();
      if (s == nullptr) fail(node, key, "must be a string");
      if (s->get().empty()) fail(node, key, "must not be empty");
      value.text = s->get();
      return value;
    }
    value.is_number = true;
    value.number = number(node, key);
    // Integer options come through number(), so 10, 10.0 and 1e1 are all accepted and all give the
    // text "10", while 10.5 is refused.
    if (kind == OptionKind::integer) integral(value, line_of(node), key);
    return value;
  }

  // An integer option's value: whole, and written as an integer.
  void integral(Value& value, int line, const std::string& key) const {
    // This has to precede the cast below: converting a double outside the range of int64 is
    // undefined, and the bound keeps the value far inside it.
    if (value.number != std::floor(value.number) || std::fabs(value.number) > kExactIntegers) {
      fail_at(line, key, "must be an integer, got " + trace::format_double_decimal(value.number));
    }
    // as_argument prefers this text over formatting the double, so an integer option is passed on
    // in integer form.
    value.text = std::to_string(static_cast<std::int64_t>(value.number));
  }

  OptionInfo option(const toml::node& node, const std::string& key, const OptionLookup& lookup) const {
    const OptionInfo info = lookup(key);
    if (info.kind == OptionKind::unknown) {
      fail(node, key, "unknown option (the options of `quorvane simulate` that describe a run, without \"--\")");
    }
    return info;
  }

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// The keys of a table in file order.
std::vector<std::pair<std::string, const toml::node*>> in_file_order(const toml::table& table) {
  std::vector<std::pair<std::string, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(std::string(key.str()), &node);
  // Iterating a toml::table yields keys sorted by name, so the source positions are used to
  // restore the written order. That order decides the order of the axes and which of several
  // mistakes is reported first. The pointers refer to nodes inside the table, which must outlive
  // the result.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second->source().begin < b.second->source().begin; });
  return entries;
}

const toml::table& table_of(const Reader& r, const toml::node& node, const std::string& key) {
  const auto* table = node.as_table();
  if (table == nullptr) r.fail(node, key, "must be a table");
  return *table;
}

Range read_range(const Reader& r, const toml::table& range, const std::string& key, OptionKind kind) {
  const bool linear = range.contains("linear");
  const bool log = range.contains("log");
  const std::string form = linear ? "linear" : "log";
  // The two flags are equal when neither form is given and also when both are, so one comparison
  // refuses both cases.
  if (linear == log)
    r.fail(range, key, "a range is { linear = [from, to], count = N } or { log = [from, to], count = N }");
  for (const auto& [k, node] : range) {
    const std::string name(k.str());
    if (name != form && name != "count")
      r.fail(node, key + "." + name, "unknown key (a range holds " + form + " and count)");
  }
  // get() cannot return null here, because the check above left exactly one form present and
  // `form` names it.
  const toml::node& ends = *range.get(form);
  const auto* pair = ends.as_array();
  if (pair == nullptr || pair->size() != 2) r.fail(ends, key + "." + form, "must be [from, to]");
  Range axis;
  axis.log = log;
  axis.from = r.number(*pair->get(0), key + "." + form);
  axis.to = r.number(*pair->get(1), key + "." + form);
  // A log range multiplies `from` by a power of to / from, which needs both ends above 0. Neither
  // form requires `to` to be the larger, so a falling range is accepted.
  if (log && !(axis.from > 0.0 && axis.to > 0.0)) r.fail(ends, key + ".log", "a log range needs from and to above 0");
  const toml::node* count_node = range.get("count");
  if (count_node == nullptr) r.fail(range, key + ".count", "a range needs a count");
  axis.count = r.integer(*count_node, key + ".count", 1, kMaxAxisValues);
  // linear = [1, 9] with count 5 gives 1, 3, 5, 7, 9 and passes; [0, 5] with count 3 gives 2.5 in
  // the middle and is refused.
  if (kind == OptionKind::integer) {
    // Every value whole: checked one at a time, none kept.
    for (std::int64_t i = 0; i < axis.count; ++i) {
      Value v = axis.at(i);
      r.integral(v, Reader::line_of(ends), key);
    }
    // Set after the loop, because at() casts its value to an integer when this flag is on, and the
    // values have to be known to be whole and within bounds first.
    axis.integral = true;
  }
  return axis;
}

// A single bare value is refused, since an axis is either a list or a range. List values are
// checked one by one but not compared with each other, so a value listed twice makes two grid
// points.
Axis read_axis(const Reader& r, const std::string& key, const toml::node& node, OptionKind kind) {
  Axis axis;
  axis.name = key;
  axis.line = Reader::line_of(node);
  if (const auto* list = node.as_array()) {
    if (list->empty()) r.fail(node, key, "an axis needs at least one value");
    for (const toml::node& item : *list) axis.list.push_back(r.option_value(item, key, kind));
  } else if (const auto* range = node.as_table()) {
    if (kind == OptionKind::text) r.fail(node, key, "a text option's axis is a list of values");
    axis.range = read_range(r, *range, key, kind);
  } else {
    r.fail(node, key, "an axis is a list of values or a range table");
  }
  return axis;
}

// Reads the shape and width of one random option. The nominal value is left for read_monte_carlo
// to fill in, because it comes from the option lookup and not from this table.
Variation read_variation(const Reader& r, const std::string& key, const toml::node& node) {
  const toml::table& t = table_of(r, node, key);
  Variation v;
  v.name = key;
  v.line = Reader::line_of(node);
  const std::map<std::string, Distribution> forms = {{"uniform_percent", Distribution::uniform_percent},
                                                     {"normal_percent", Distribution::normal_percent},
                                                     {"normal_sigma", Distribution::normal_sigma}};
  int given = 0;
  for (const auto& [k, item] : t) {
    const std::string name(k.str());
    if (name == "truncate_sigmas") {
      v.truncate = r.number(item, key + "." + name);
      if (!(*v.truncate >= 0.5)) r.fail(item, key + "." + name, "must be at least 0.5 (sigmas)");
    } else if (const auto form = forms.find(name); form != forms.end()) {
      ++given;
      v.distribution = form->second;
      v.width = r.number(item, key + "." + name);
      if (v.width < 0.0) r.fail(item, key + "." + name, "must be 0 or more");
    } else {
      r.fail(item, key + "." + name,
             "unknown key (a distribution is uniform_percent, normal_percent or normal_sigma, with truncate_sigmas)");
    }
  }
  // A later form would overwrite the distribution and width of an earlier one, so the forms are
  // counted in the loop and anything but one is refused here.
  if (given != 1) r.fail(node, key, "give exactly one of uniform_percent, normal_percent, normal_sigma");
  // Checked after the loop because the truncation may be met before the form it applies to.
  if (v.truncate && v.distribution == Distribution::uniform_percent) {
    r.fail(node, key + ".truncate_sigmas", "applies to a normal distribution only");
  }
  return v;
}

MonteCarlo read_monte_carlo(const Reader& r, const toml::table& t, const OptionLookup& lookup) {
  MonteCarlo mc;
  bool has_samples = false;
  for (const auto& [key, node] : in_file_order(t)) {
    if (key == "samples") {
      mc.samples = r.integer(*node, "monte_carlo.samples", 1, kMaxRuns);
      has_samples = true;
    } else if (key == "seed") {
      // TOML integers are signed 64-bit, so INT64_MAX is the largest seed a plan can carry.
      // Without this key the seed keeps the default of MonteCarlo.
      mc.seed = static_cast<std::uint64_t>(r.integer(*node, "monte_carlo.seed", 0, INT64_MAX));
    } else {
      const OptionInfo info = r.option(*node, key, lookup);
      // Any key other than samples and seed is taken as an option name. Integer options are
      // refused along with text ones, since a random draw would not be whole.
      if (info.kind != OptionKind::number) r.fail(*node, key, "only a real-valued option can vary at random");
      Variation v = read_variation(r, key, *node);
      // The lookup passed in by read_plan puts a number from [base] in place of the option's own
      // default, so this fails when neither exists.
      if (!info.default_value) r.fail(*node, key, "has no nominal value: give it in [base]");
      v.nominal = *info.default_value;
      mc.variations.push_back(v);
    }
  }
  if (!has_samples) r.fail(t, "monte_carlo.samples", "a Monte Carlo section needs its number of samples");
  if (mc.variations.empty()) r.fail(t, "monte_carlo", "names no option to vary");
  // Sorting by name makes the variations independent of the order they are written in, so
  // rearranging the section does not change canonical_text.
  std::sort(mc.variations.begin(), mc.variations.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return mc;
}

// Refuses the plan as read so far when it has more than `max_runs` runs.
void refuse_too_many_runs(const Reader& r, const Plan& plan, std::int64_t max_runs, int line, const std::string& key) {
  std::int64_t runs = plan.monte_carlo ? plan.monte_carlo->samples : 1;
  for (const Axis& axis : plan.axes) {
    // With a limit of 1000 and 40 runs so far, an axis of 25 passes (1000 / 25 = 40) and makes
    // exactly 1000, while one of 30 does not (1000 / 30 = 33) and sets 1001. Once over the limit
    // the count stays over for any further axis. The division relies on each axis having at least
    // one value, which read_axis and read_range ensure.
    if (runs > max_runs / axis.size())
      runs = max_runs + 1;  // no overflow: the product is only compared
    else
      runs *= axis.size();
  }
  if (runs <= max_runs) return;
  const std::string limit = std::to_string(max_runs);
  // At the highest limit, raising --max-runs would not help, so the message leaves out that
  // advice.
  if (max_runs >= kMaxRuns) r.fail_at(line, key, "the plan has more than " + limit + " runs");
  r.fail_at(line, key,
            "the plan has more than " + limit + " runs: give --max-runs N (up to " + std::to_string(kMaxRuns) +
                ") to run more");
}

// The key tells the kinds apart, so the number 5 and the text "5" give different JSON. Numbers are
// stored as strings made by format_double, which leaves their digits to that function and not to
// the JSON library.
nlohmann::json value_json(const Value& v) {
  return v.is_number ? nlohmann::json{{"number", trace::format_double(v.number)}} : nlohmann::json{{"text", v.text}};
}

}  // namespace

std::string Value::as_argument() const {
  if (!is_number || !text.empty()) return text;
  return trace::format_double_decimal(number);
}

// For numbers the text is ignored: 10 with its integer text equals 10 without one.
bool Value::operator==(const Value& other) const {
  return is_number == other.is_number && (is_number ? number == other.number : text == other.text);
}

// The index runs from 0 to count - 1 and is not checked here.
Value Range::at(std::int64_t i) const {
  Value v;
  v.is_number = true;
  // Both ends are returned exactly as written, free of rounding. Testing count == 1 here also
  // keeps the division by count - 1 below from dividing by zero.
  if (i == 0 || count == 1) {
    v.number = from;
  } else if (i == count - 1) {
    v.number = to;
  } else {
    const double f = static_cast<double>(i) / static_cast<double>(count - 1);
    // For index 1 of 3, f is 0.5: a log range from 1 to 100 gives 1 * 100^0.5 = 10, and a linear
    // one from 0 to 5 gives 2.5.
    v.number = log ? from * std::pow(to / from, f) : from + (to - from) * f;
  }
  // Whole by the reader's check: exact as an integer.
  if (integral) v.text = std::to_string(static_cast<std::int64_t>(v.number));
  return v;
}

std::int64_t Axis::size() const { return range ? range->count : static_cast<std::int64_t>(list.size()); }

Value Axis::value(std::int64_t i) const { return range ? range->at(i) : list[static_cast<std::size_t>(i)]; }

// With no axes the product is 1: the base settings alone are one grid point. For a plan from
// read_plan the product has already been held to max_runs.
std::int64_t Plan::grid_points() const {
  std::int64_t n = 1;
  for (const Axis& axis : axes) n *= axis.size();
  return n;
}

std::int64_t Plan::samples() const { return monte_carlo ? monte_carlo->samples : 1; }

// Each grid point is run once per sample: axes of 3 and 4 values with 50 samples make 12 * 50 =
// 600 runs.
std::int64_t Plan::run_count() const { return grid_points() * samples(); }

// Describes what the runs compute, so the plan's path, its line numbers and the keep section are
// left out. Base settings are keys of an object and come out sorted, so their order in the file
// does not matter; the axes form an array, so theirs does.
std::string Plan::canonical_text() const {
  nlohmann::json j;
  for (const Setting& s : base) j["base"][s.name] = value_json(s.value);
  j["axes"] = nlohmann::json::array();
  for (const Axis& a : axes) {
    if (a.range) {
      // The range as written, not its values: the text stays small however many there are.
      const Range& r = *a.range;
      j["axes"].push_back({{"name", a.name},
                           {"range",
                            {{"form", r.log ? "log" : "linear"},
                             {"from", trace::format_double(r.from)},
                             {"to", trace::format_double(r.to)},
                             {"count", r.count}}}});
      continue;
    }
    nlohmann::json values = nlohmann::json::array();
    for (const Value& v : a.list) values.push_back(value_json(v));
    j["axes"].push_back({{"name", a.name}, {"values", values}});
  }
  if (monte_carlo) {
    nlohmann::json vary = nlohmann::json::array();
    for (const Variation& v : monte_carlo->variations) {
      vary.push_back({{"name", v.name},
                      {"distribution", static_cast<int>(v.distribution)},
                      {"width", trace::format_double(v.width)},
                      {"truncate", v.truncate ? trace::format_double(*v.truncate) : "none"},
                      {"nominal", trace::format_double(v.nominal)}});
    }
    j["monte_carlo"] = {{"samples", monte_carlo->samples}, {"seed", monte_carlo->seed}, {"vary", vary}};
  }
  // Only where there are files: the text of a plan without any is what it always was.
  if (!file_digests.empty()) j["files"] = file_digests;
  return j.dump();
}

std::string read_plan_text(const std::string& path) {
  const auto refuse = [&](const std::string& why) -> void { throw PlanError("plan " + path + ": " + why); };
  // Opened without blocking and checked by its descriptor: a FIFO, a device
  // or a folder (or one swapped in after a check by name) is never read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) refuse(std::string("cannot be read: ") + std::strerror(errno));
  std::string text;
  // Kept apart from errno because close() below may overwrite it before the message is built.
  int read_error = 0;  // errno of a failed read
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool bounded = regular && status.st_size <= kMaxPlanBytes;
  if (bounded) {
    // One byte more than its size: a file that grows as it is read is seen to.
    text.resize(static_cast<std::size_t>(status.st_size) + 1);
    // For a 100-byte file the buffer holds 101: an unchanged file yields 100 bytes and then end of
    // file, a grown one yields 101 and a shortened one fewer than 100, and the size comparison
    // below refuses both of the latter.
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, &text[got], text.size() - got);
      // A signal can interrupt a read before any data arrives; that is retried and not counted as
      // an error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  // Closed ahead of the refusals below, which throw and would otherwise leave the descriptor open.
  close(fd);
  // Tested before the size, because `bounded` is also false for anything that is not a regular
  // file. A failed fstat ends here too.
  if (!regular) refuse("cannot be read (not a regular file)");
  if (!bounded) refuse("is larger than " + std::to_string(kMaxPlanBytes >> 20) + " MiB: not a plan");
  if (read_error != 0) refuse(std::string("cannot be read: ") + std::strerror(read_error));
  if (text.size() != static_cast<std::size_t>(status.st_size)) refuse("changed as it was read");
  if (text.find('\0') != std::string::npos) refuse("holds a NUL byte: not a TOML plan");
  return text;
}

Plan read_plan(const std::string& path, const OptionLookup& lookup, std::int64_t max_runs) {
  const Reader r(path);
  const std::string text = read_plan_text(path);
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    r.fail_at(static_cast<int>(error.source().begin.line), "TOML", std::string(error.description()));
  }
  Plan plan;
  plan.file = path;
  std::set<std::string> in_base;
  // The base first, so that a Monte Carlo variation finds its nominal value there.
  std::map<std::string, double> base_numbers;
  if (const toml::node* base = root.get("base")) {
    for (const auto& [key, node] : in_file_order(table_of(r, *base, "base"))) {
      const OptionInfo info = r.option(*node, key, lookup);
      Setting s{key, r.option_value(*node, key, info.kind), Reader::line_of(*node)};
      // Text settings are left out, since a nominal value has to be a number.
      if (s.value.is_number) base_numbers[key] = s.value.number;
      in_base.insert(key);
      plan.base.push_back(s);
    }
  }
  // An option may therefore stand in both [base] and [monte_carlo]: the base number becomes the
  // centre of its variation. Axes use the plain lookup and refuse an option that is in the base.
  const OptionLookup with_base = [&](const std::string& name) {
    OptionInfo info = lookup(name);
    if (const auto b = base_numbers.find(name); b != base_numbers.end()) info.default_value = b->second;
    return info;
  };
  std::set<std::string> on_axis;
  for (const auto& [section, node] : in_file_order(root)) {
    if (section == "base") continue;
    if (section == "axes") {
      for (const auto& [key, axis] : in_file_order(table_of(r, *node, "axes"))) {
        const OptionInfo info = r.option(*axis, key, lookup);
        if (in_base.count(key) != 0) r.fail(*axis, key, "is in [base] too: give it in one place");
        plan.axes.push_back(read_axis(r, key, *axis, info.kind));
        on_axis.insert(key);
        refuse_too_many_runs(r, plan, max_runs, plan.axes.back().line, key);
      }
    } else if (section == "monte_carlo") {
      plan.monte_carlo = read_monte_carlo(r, table_of(r, *node, "monte_carlo"), with_base);
      // The samples key is known to exist here, because read_monte_carlo refuses a section without
      // it.
      const int samples_line = Reader::line_of(*table_of(r, *node, "monte_carlo").get("samples"));
      refuse_too_many_runs(r, plan, max_runs, samples_line, "monte_carlo.samples");
    } else if (section == "keep") {
      for (const auto& [key, item] : in_file_order(table_of(r, *node, "keep"))) {
        if (key == "failing") {
          const auto* b = item->as_boolean();
          if (b == nullptr) r.fail(*item, "keep.failing", "must be true or false");
          plan.keep.failing = b->get();
        } else if (key == "worst_thd") {
          plan.keep.worst_thd = r.integer(*item, "keep.worst_thd", 0, 1'000'000);
        } else {
          r.fail(*item, "keep." + key, "unknown key (keep holds failing and worst_thd)");
        }
      }
    } else {
      r.fail(*node, section, "unknown section (a plan holds base, axes, monte_carlo and keep)");
    }
  }
  // Waits until all sections are read, because [monte_carlo] may stand before or after [axes] in
  // the file.
  if (plan.monte_carlo) {
    for (const Variation& v : plan.monte_carlo->variations) {
      if (on_axis.count(v.name) != 0)
        r.fail_at(v.line, v.name, "is an axis too: an option is either on a grid axis or random");
    }
  }
  return plan;
}

}  // namespace quorvane::sweep
