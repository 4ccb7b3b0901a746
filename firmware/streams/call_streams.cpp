#include "streams/call_streams.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

#include "controller_columns.h"
#include "standard_sequence.h"
#include "trace_csv.h"

namespace quorvane::firmware {
namespace {

namespace ss = standard_sequence;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

InputStream golden_inputs(const std::string& golden_dir) {
  trace::CsvReader reader(golden_dir + "/sine_tracking_input.csv");
  std::size_t columns[QUORVANE_PU_INPUTS];
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) columns[i] = reader.column_index(trace::kInputNames[i]);
  const std::size_t dt_column = reader.column_index("dt");
  InputStream stream;
  std::vector<double> row;
  while (reader.next_row(row)) {
    InputRecord record;
    record.dt = row[dt_column];
    // The golden trace's own time: step index x step.
    record.t = static_cast<double>(stream.records.size()) * record.dt;
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) record.in[i] = row[columns[i]];
    stream.records.push_back(record);
  }
  return stream;
}

// A host at the standard sequence's waveforms, whose inputs a schedule of
// segments changes: `calls` calls, each record passed through `change`.
class SequenceBuilder {
 public:
  using Change = std::function<void(InputRecord&)>;

  void add(std::int64_t calls, const Change& change) {
    for (std::int64_t i = 0; i < calls; ++i) {
      InputRecord record;
      record.dt = ss::kDt;
      record.t = static_cast<double>(stream_.records.size()) * ss::kDt;
      record.in[QUORVANE_PU_IN_FR] = ss::kFundamental;
      record.in[QUORVANE_PU_IN_VREF] = waveforms_.vref[sample_];
      record.in[QUORVANE_PU_IN_FSW] = ss::kSwitchingFrequency;
      record.in[QUORVANE_PU_IN_VDC] = ss::kDcLink;
      record.in[QUORVANE_PU_IN_VO] = waveforms_.vo[sample_];
      record.in[QUORVANE_PU_IN_IL] = waveforms_.il[sample_];
      change(record);
      stream_.records.push_back(record);
      sample_ = sample_ + 1 == ss::kCallsPerFundamentalCycle ? 0 : sample_ + 1;
    }
  }
  InputStream take() { return std::move(stream_); }

 private:
  ss::Waveforms waveforms_;
  InputStream stream_;
  int sample_ = 0;
};

// Sets one input slot, or the step.
SequenceBuilder::Change set(int slot, double value) {
  return [slot, value](InputRecord& record) { record.in[slot] = value; };
}
SequenceBuilder::Change set_step(double dt) {
  return [dt](InputRecord& record) { record.dt = dt; };
}
const SequenceBuilder::Change unchanged = [](InputRecord&) {};

// Carrier-length and step changes, then the inputs that have no regular
// result: non-finite and out-of-range conversions, a DC link near zero, and
// at the end the NaN that stays in the regulator's history. Every change
// starts on a call whose counter is 0 (every segment is whole carrier periods
// long), so the carrier keeps running through all of them.
InputStream long_sequence() {
  SequenceBuilder b;
  b.add(40000, unchanged);                        // 10 kHz, 1 us: 100 calls a period
  b.add(40000, set(QUORVANE_PU_IN_FSW, 5000.0));  // 200 calls
  b.add(40000, set_step(2e-6));                   // 50 calls
  b.add(40000, [](InputRecord& r) {               // 20 kHz, 0.5 us: 100 calls
    r.in[QUORVANE_PU_IN_FSW] = 20000.0;
    r.dt = 0.5e-6;
  });
  b.add(20000, set(QUORVANE_PU_IN_VDC, 350.0));
  b.add(20000, set(QUORVANE_PU_IN_VDC, 450.0));
  // A few calls each, from a zero of the counter, then back to normal for a
  // while: the counter is far below the changed top and still counting up.
  const double no_length[] = {kNaN, 0.0, -0.0, kInf, -kInf, 1e-300, -1e4, 1e300};
  for (const double fsw : no_length) {
    b.add(10, set(QUORVANE_PU_IN_FSW, fsw));
    b.add(990, unchanged);
  }
  const double no_step[] = {kNaN, 0.0, -1e-6, kInf, 1e-320};
  for (const double dt : no_step) {
    b.add(10, set_step(dt));
    b.add(990, unchanged);
  }
  // Compare offsets out of the 32-bit range, infinite and NaN (0 x inf).
  const double links[] = {1e-300, 0.0, -0.0, -400.0, kInf, kNaN};
  for (const double vdc : links) {
    b.add(200, set(QUORVANE_PU_IN_VDC, vdc));
    b.add(800, unchanged);
  }
  // A huge reference, back to normal, then NaN and infinite ones: the history
  // holds NaN from then on.
  b.add(300, set(QUORVANE_PU_IN_VREF, 1e300));
  b.add(2000, unchanged);
  b.add(100, set(QUORVANE_PU_IN_VREF, kNaN));
  b.add(100, set(QUORVANE_PU_IN_VREF, kInf));
  b.add(100, set(QUORVANE_PU_IN_VREF, -kInf));
  b.add(1000, unchanged);
  return b.take();
}

// The counter started near one end of its 32-bit range, moving toward it: it
// wraps on the way, and the gates compare against extreme counts. Then the
// length is set to the indefinite value (Ncont = INT32_MIN).
InputStream counter_near_limit(std::int32_t start, std::int32_t direction) {
  SequenceBuilder b;
  b.add(3000, unchanged);
  b.add(1000, set(QUORVANE_PU_IN_FSW, 1e-300));
  b.add(1000, unchanged);
  InputStream stream = b.take();
  stream.header.flags = kPresetCounter;
  stream.header.contador = start;
  stream.header.direccion = direction;
  return stream;
}

struct NamedStream {
  const char* name;
  std::function<InputStream(const std::string& golden_dir)> make;
};

const std::vector<NamedStream>& streams() {
  static const std::vector<NamedStream> table = {
      {"golden", golden_inputs},
      {"long", [](const std::string&) { return long_sequence(); }},
      {"counter_top",
       [](const std::string&) { return counter_near_limit(std::numeric_limits<std::int32_t>::max() - 1000, +1); }},
      {"counter_bottom",
       [](const std::string&) { return counter_near_limit(std::numeric_limits<std::int32_t>::min() + 1000, -1); }},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& call_stream_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const NamedStream& stream : streams()) list.emplace_back(stream.name);
    return list;
  }();
  return names;
}

InputStream make_call_stream(const std::string& name, const std::string& golden_dir) {
  for (const NamedStream& stream : streams()) {
    if (name == stream.name) return stream.make(golden_dir);
  }
  throw std::invalid_argument("no call stream named '" + name + "'");
}

OutputStream golden_outputs(const std::string& golden_dir) {
  trace::CsvReader reader(golden_dir + "/sine_tracking_output.csv");
  std::size_t columns[QUORVANE_PU_OUTPUTS];
  for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) columns[j] = reader.column_index(trace::kOutputNames[j]);
  OutputStream stream;
  std::vector<double> row;
  while (reader.next_row(row)) {
    OutputRecord record;
    for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) record.out[j] = row[columns[j]];
    stream.records.push_back(record);
  }
  return stream;
}

}  // namespace quorvane::firmware
