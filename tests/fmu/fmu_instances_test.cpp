// Instances of each FMU against the DLL, bit for bit: two instances
// interleaved in one process, a 10 µs communication step against ten DLL
// calls, and an FMU state taken, serialised and replayed.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "loaded_fmu.h"
#include "private_library.h"
#include "same_value.h"
#include "trace_csv.h"

namespace quorvane::fmu_import {
namespace {

using Inputs = std::array<double, QUORVANE_PU_INPUTS>;
using Outputs = std::array<double, QUORVANE_PU_OUTPUTS>;

// The golden run's input rows.
std::vector<Inputs> golden_inputs() {
  trace::CsvReader input(std::string(QUORVANE_GOLDEN_DIR) + "/sine_tracking_input.csv");
  static const char* const names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  std::size_t columns[QUORVANE_PU_INPUTS];
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) columns[i] = input.column_index(names[i]);
  std::vector<Inputs> rows;
  std::vector<double> row;
  while (input.next_row(row)) {
    Inputs in{};
    for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) in[static_cast<std::size_t>(i)] = row[columns[i]];
    rows.push_back(in);
  }
  return rows;
}

Outputs step_fmu(FmuInstance& instance, const LoadedFmu& fmu, const Inputs& in, double t, double h) {
  Outputs out{};
  EXPECT_EQ(instance.set_reals(fmu.inputs.data(), QUORVANE_PU_INPUTS, in.data()), kStatusOk);
  EXPECT_EQ(instance.do_step(t, h), kStatusOk) << "at t = " << t;
  EXPECT_EQ(instance.get_reals(fmu.outputs.data(), QUORVANE_PU_OUTPUTS, out.data()), kStatusOk);
  return out;
}

int count_mismatches(const Outputs& got, const Outputs& expected) {
  int mismatches = 0;
  for (std::size_t j = 0; j < got.size(); ++j) mismatches += trace::same_value(got[j], expected[j]) ? 0 : 1;
  return mismatches;
}

constexpr double kTick = 1e-6;  // [s]

class FmuInstances : public ::testing::TestWithParam<FmuUnderTest> {};

TEST_P(FmuInstances, TwoInterleavedInstancesEachMatchTheirOwnDllImage) {
  const LoadedFmu fmu(GetParam());
  auto first = fmu.stepping_instance("first");
  auto second = fmu.stepping_instance("second");
  const testing::PrivateLibrary first_library, second_library;
  const std::vector<Inputs> rows = golden_inputs();
  int mismatches = 0, rows_apart = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double t = static_cast<double>(k) * kTick;
    Inputs first_in = rows[k];
    // The second instance runs at half the reference on a lower DC link.
    Inputs second_in = rows[k];
    second_in[QUORVANE_PU_IN_VREF] *= 0.5;
    second_in[QUORVANE_PU_IN_VDC] = 350.0;
    const Outputs first_out = step_fmu(*first, fmu, first_in, t, kTick);
    const Outputs second_out = step_fmu(*second, fmu, second_in, t, kTick);
    Outputs first_expected{}, second_expected{};
    first_library.step(t, kTick, first_in.data(), first_expected.data());
    second_library.step(t, kTick, second_in.data(), second_expected.data());
    mismatches += count_mismatches(first_out, first_expected) + count_mismatches(second_out, second_expected);
    rows_apart += count_mismatches(first_out, second_out) != 0 ? 1 : 0;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(rows_apart, 1000) << "the two runs must differ for the test to tell instances apart";
}

TEST_P(FmuInstances, TenMicrosecondStepIsTenDllCallsWithInputsHeld) {
  const LoadedFmu fmu(GetParam());
  auto instance = fmu.stepping_instance("ten_ticks");
  const testing::PrivateLibrary library;
  const std::vector<Inputs> rows = golden_inputs();
  constexpr int kCallsPerStep = 10;
  const double step = 10e-6;  // [s]
  int mismatches = 0, fractional_duties = 0;
  for (std::size_t k = 0; k * kCallsPerStep < rows.size(); ++k) {
    const double t = static_cast<double>(k) * step;
    const Inputs in = rows[k * kCallsPerStep];
    const Outputs out = step_fmu(*instance, fmu, in, t, step);
    Outputs expected{};
    int on1 = 0, on2 = 0;
    for (int call = 0; call < kCallsPerStep; ++call) {
      Inputs held = in;
      library.step(t + call * kTick, kTick, held.data(), expected.data());
      on1 += expected[QUORVANE_PU_OUT_PWM1] != 0.0 ? 1 : 0;
      on2 += expected[QUORVANE_PU_OUT_PWM2] != 0.0 ? 1 : 0;
    }
    mismatches += count_mismatches(out, expected);
    std::array<double, 2> duty{};
    ASSERT_EQ(instance->get_reals(fmu.duty.data(), 2, duty.data()), kStatusOk);
    EXPECT_EQ(duty[0], on1 / static_cast<double>(kCallsPerStep)) << "duty1 of step " << k;
    EXPECT_EQ(duty[1], on2 / static_cast<double>(kCallsPerStep)) << "duty2 of step " << k;
    fractional_duties += (duty[0] > 0.0 && duty[0] < 1.0) ? 1 : 0;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(fractional_duties, 0) << "some steps must see the gate switch within them";
}

TEST_P(FmuInstances, StateTakenSerialisedAndSetReplaysBitForBit) {
  const LoadedFmu fmu(GetParam());
  auto instance = fmu.stepping_instance("original");
  const std::vector<Inputs> rows = golden_inputs();
  constexpr std::size_t kSnapshotRow = 1000, kReplayRows = 1000;
  for (std::size_t k = 0; k < kSnapshotRow; ++k)
    step_fmu(*instance, fmu, rows[k], static_cast<double>(k) * kTick, kTick);
  void* state = nullptr;
  ASSERT_EQ(instance->get_state(&state), kStatusOk);
  ASSERT_NE(state, nullptr);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(instance->serialize(state, bytes), kStatusOk);
  ASSERT_FALSE(bytes.empty());

  auto run_on = [&](FmuInstance& target) {
    std::vector<Outputs> outputs;
    for (std::size_t k = kSnapshotRow; k < kSnapshotRow + kReplayRows; ++k) {
      outputs.push_back(step_fmu(target, fmu, rows[k], static_cast<double>(k) * kTick, kTick));
    }
    return outputs;
  };
  const std::vector<Outputs> first_run = run_on(*instance);
  ASSERT_EQ(instance->set_state(state), kStatusOk);
  EXPECT_EQ(instance->get_real(fmu.time), static_cast<double>(kSnapshotRow - 1) * kTick + kTick);
  const std::vector<Outputs> replay = run_on(*instance);

  // The serialised state, in a fresh instance.
  auto other = fmu.stepping_instance("restored");
  void* restored = nullptr;
  ASSERT_EQ(other->deserialize(bytes, &restored), kStatusOk);
  ASSERT_EQ(other->set_state(restored), kStatusOk);
  const std::vector<Outputs> restored_run = run_on(*other);

  int replay_mismatches = 0, restored_mismatches = 0, changed = 0;
  for (std::size_t k = 0; k < kReplayRows; ++k) {
    replay_mismatches += count_mismatches(replay[k], first_run[k]);
    restored_mismatches += count_mismatches(restored_run[k], first_run[k]);
    changed += count_mismatches(first_run[k], first_run[0]) != 0 ? 1 : 0;
  }
  EXPECT_EQ(replay_mismatches, 0);
  EXPECT_EQ(restored_mismatches, 0);
  EXPECT_GT(changed, 100) << "the replayed stretch must not be constant";
  EXPECT_EQ(instance->free_state(&state), kStatusOk);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(other->free_state(&restored), kStatusOk);
}

TEST_P(FmuInstances, ResetReturnsToTheLoadState) {
  const LoadedFmu fmu(GetParam());
  auto instance = fmu.stepping_instance("reset");
  const std::vector<Inputs> rows = golden_inputs();
  std::vector<Outputs> before;
  for (std::size_t k = 0; k < 300; ++k)
    before.push_back(step_fmu(*instance, fmu, rows[k], static_cast<double>(k) * kTick, kTick));
  ASSERT_EQ(instance->reset(), kStatusOk);
  ASSERT_EQ(instance->initialize(), kStatusOk);
  int mismatches = 0;
  for (std::size_t k = 0; k < 300; ++k) {
    mismatches += count_mismatches(step_fmu(*instance, fmu, rows[k], static_cast<double>(k) * kTick, kTick), before[k]);
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, FmuInstances, ::testing::ValuesIn(kFmusUnderTest), fmu_label);

}  // namespace
}  // namespace quorvane::fmu_import
