// The recorders given blocks of grid points give, bit for bit, what they give
// when handed the same points one at a time: across the window, cycle, event,
// load-step and full-rate boundaries, with non-finite values in some signals,
// and the peaks' times at ties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "angles.h"
#include "current_metrics_recorder.h"
#include "envelope_recorder.h"
#include "grid_sample.h"
#include "load_step_recorder.h"
#include "peak_times_recorder.h"
#include "run_metrics.h"
#include "sample_sink.h"
#include "waveform_recorder.h"

namespace quorvane::simulation {
namespace {

constexpr double kDt = 1e-5;  // [s]: 2000 points per 50 Hz cycle
constexpr std::int64_t kSteps = 6000;
constexpr std::int64_t kCarrierSteps = 10;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A run, one vector per column, with a few non-finite values.
struct SyntheticRun {
  std::vector<double> t, vref, vdc, vo, il, i_load, il_step_integral, vbridge;
  std::vector<double> out;  // a row per point
};

SyntheticRun synthetic_run() {
  SyntheticRun r;
  for (std::int64_t k = 0; k < kSteps; ++k) {
    const double t = static_cast<double>(k) * kDt;
    const double w = kTwoPi * 50.0 * t;
    const double growth = std::fmin(1.0, t / 0.03);  // the start-up: the peaks keep rising
    r.t.push_back(t);
    r.vref.push_back(311.0 * std::sin(w));
    r.vdc.push_back(400.0 + 5.0 * std::sin(2.0 * w));
    r.vo.push_back(growth * 305.0 * std::sin(w - 0.1) + 3.0 * std::sin(37.0 * w));
    r.il.push_back(growth * 8.0 * std::sin(w) + 0.4 * static_cast<double>(k % kCarrierSteps));
    r.i_load.push_back(k >= 3000 && k < 3100 ? kNan : r.vo.back() / 48.4);
    r.il_step_integral.push_back(k < 2500 ? kNan : r.il.back() * kDt);
    r.vbridge.push_back(k % kCarrierSteps < 6 ? r.vdc.back() : -r.vdc.back());
    for (int o = 0; o < QUORVANE_PU_OUTPUTS; ++o) r.out.push_back(std::cos(w + o) * growth);
  }
  r.out[2500 * QUORVANE_PU_OUTPUTS + 3] = kNan;
  r.out[4100 * QUORVANE_PU_OUTPUTS + 5] = std::numeric_limits<double>::infinity();
  r.vdc[4200] = kNan;
  // The peaks' times: a tie keeps the first point at the value, in another
  // block; a NaN and an equal negative value raise nothing.
  r.vo[2100] = kNan;
  r.vo[3333] = 420.0;
  r.vo[3334] = -420.0;
  r.vo[5555] = 420.0;
  r.il[1999] = -20.0;
  r.il[4444] = 20.0;
  return r;
}

SampleColumns columns(const SyntheticRun& r, std::size_t from, std::size_t count) {
  SampleColumns c;
  c.first_k = static_cast<std::int64_t>(from);
  c.count = count;
  c.t = &r.t[from];
  c.vref = &r.vref[from];
  c.vdc = &r.vdc[from];
  c.vo = &r.vo[from];
  c.il = &r.il[from];
  c.i_load = &r.i_load[from];
  c.il_step_integral = &r.il_step_integral[from];
  c.vbridge = &r.vbridge[from];
  c.out = &r.out[from * QUORVANE_PU_OUTPUTS];
  return c;
}

// Every figure the recorders give, as bits (NaN as one value), and their CSV text.
struct Results {
  std::vector<std::uint64_t> bits;
  std::string waveforms, envelope;
};

void add(std::vector<std::uint64_t>& bits, double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  bits.push_back(std::isnan(v) ? 0x7ff8000000000000u : b);
}

// block_sizes empty: every point through on_sample.
Results record(const SyntheticRun& r, const std::vector<std::size_t>& block_sizes) {
  MetricsSettings settings;
  settings.steps = kSteps;
  settings.dt = kDt;
  settings.window_cycles = 2;
  settings.max_harmonic = 5;
  settings.event_time = 0.01234;
  MetricsRecorder metrics(settings, static_cast<double>(kCarrierSteps) * kDt);
  CurrentMetricsRecorder currents(2000, kCarrierSteps, kDt);
  LoadStepRecorder load_step(1503, kSteps, kCarrierSteps, kDt, 311.0);
  PeakTimesRecorder peaks(kDt);
  std::ostringstream waveform_text, envelope_text;
  Results out;
  {
    WaveformRecorder waveforms(waveform_text, 5003, 7);
    EnvelopeRecorder envelope(envelope_text, 1000, &metrics);
    SampleSink* sinks[] = {&metrics, &envelope, &currents, &load_step, &peaks, &waveforms};
    std::size_t from = 0;
    for (std::size_t i = 0; from < r.t.size(); ++i) {
      const std::size_t size = block_sizes.empty() ? 1 : block_sizes[i % block_sizes.size()];
      const std::size_t count = std::min(size, r.t.size() - from);
      const SampleColumns block = columns(r, from, count);
      for (SampleSink* sink : sinks) {
        if (block_sizes.empty()) {
          sink->on_sample(block.sample(0));
        } else {
          sink->on_block(block);
        }
      }
      from += count;
    }
    envelope.finish();
    waveforms.finish();
  }
  out.waveforms = waveform_text.str();
  out.envelope = envelope_text.str();
  const RunMetrics m = metrics.result();
  for (double v : {m.rms_error, m.peak_il, m.peak_il_window, m.peak_m, m.peak_m_window, m.peak_vo,
                   m.peak_vo_first_cycle, m.peak_vo_last_cycle, m.fundamental_amplitude, m.reference_amplitude,
                   m.settling_time.value_or(-1.0), m.final_tracking_error.value_or(-1.0)}) {
    add(out.bits, v);
  }
  for (const auto& nf : m.non_finite) add(out.bits, static_cast<double>(nf.samples));
  add(out.bits, static_cast<double>(m.non_finite.size()));
  const CurrentMetrics c = currents.result();
  for (double v : {c.il_rms, c.il_peak, c.ripple_max, c.ripple_mean, static_cast<double>(c.ripple_periods), c.load_rms,
                   c.load_peak, c.vo_rms, c.output_power, c.bridge_power, static_cast<double>(c.bridge_power_exact),
                   static_cast<double>(c.load_measured)}) {
    add(out.bits, v);
  }
  for (double v : load_step.deviation().percent) add(out.bits, v);
  for (const PeakAt& p : {peaks.il(), peaks.vo()}) {
    add(out.bits, p.value);
    add(out.bits, p.time);
  }
  return out;
}

TEST(SampleBlocks, RecordersGiveWhatTheyGivePointByPoint) {
  const SyntheticRun run = synthetic_run();
  const Results one_by_one = record(run, {});
  // The run's data must reach every figure: a few that must have moved.
  ASSERT_FALSE(one_by_one.waveforms.empty());
  ASSERT_NE(one_by_one.envelope.find('\n'), std::string::npos);
  const std::size_t peaks_at = one_by_one.bits.size() - 4;  // il's value and time, then vo's
  std::vector<std::uint64_t> first_ties;
  for (double v : {20.0, 1999 * kDt, 420.0, 3333 * kDt}) add(first_ties, v);
  ASSERT_EQ(std::vector<std::uint64_t>(one_by_one.bits.begin() + static_cast<std::ptrdiff_t>(peaks_at),
                                       one_by_one.bits.end()),
            first_ties);
  struct Case {
    const char* name;
    std::vector<std::size_t> block_sizes;
  };
  for (const Case& c : {Case{"single points", {1}}, Case{"the loop's blocks", {SampleBlock::kCapacity}},
                        Case{"uneven, some longer than a block", {7, 300, 1000, 1, 5, 256, 3}},
                        Case{"the whole run at once", {static_cast<std::size_t>(kSteps)}}}) {
    SCOPED_TRACE(c.name);
    const Results blocks = record(run, c.block_sizes);
    EXPECT_EQ(blocks.bits, one_by_one.bits);
    EXPECT_EQ(blocks.waveforms, one_by_one.waveforms);
    EXPECT_EQ(blocks.envelope, one_by_one.envelope);
  }
}

// A thread's runs one after another: each reference's fundamental is its own,
// whether the run before had the same reference or another one.
TEST(SampleBlocks, EachRunMeasuresItsOwnReference) {
  constexpr std::size_t kReferenceAmplitude = 9;  // its place among the figures in record()
  const SyntheticRun run = synthetic_run();
  SyntheticRun halved = run;
  for (double& v : halved.vref) v *= 0.5;
  const Results first = record(run, {SampleBlock::kCapacity});
  const Results other = record(halved, {SampleBlock::kCapacity});
  const Results again = record(run, {SampleBlock::kCapacity});
  const Results other_again = record(halved, {SampleBlock::kCapacity});
  EXPECT_EQ(again.bits, first.bits);
  EXPECT_EQ(other_again.bits, other.bits);
  double full = 0.0, half = 0.0;
  std::memcpy(&full, &first.bits[kReferenceAmplitude], sizeof full);
  std::memcpy(&half, &other.bits[kReferenceAmplitude], sizeof half);
  EXPECT_GT(full, 300.0);
  EXPECT_DOUBLE_EQ(half, 0.5 * full);
}

}  // namespace
}  // namespace quorvane::simulation
