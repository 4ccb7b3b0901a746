// Every call each FMU refuses: an error status and, where there is an
// instance to log to, a message under logStatusError naming the reason. The
// instance stays usable afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "fmi3_declarations.h"
#include "loaded_fmu.h"

namespace quorvane::fmu_import {
namespace {

enum class Start { instantiated, initializing, stepping, terminated };

struct RefusedCall {
  const char* name;
  Start start;
  std::function<int(FmuInstance&, const LoadedFmu&)> call;
  const char* reason;  // part of the logged message; nullptr: nothing to log to
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const RefusedCall kRefusedCalls[] = {
    {"step before initialization", Start::instantiated,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 1e-6); }, "not allowed in instantiated"},
    {"step in initialization mode", Start::initializing,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 1e-6); }, "not allowed in initialization mode"},
    {"negative step", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, -1e-6); },
     "must be positive and finite"},
    {"zero step", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 0.0); },
     "must be positive and finite"},
    {"NaN step", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, kNaN); },
     "must be positive and finite"},
    {"infinite step", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, std::numeric_limits<double>::infinity()); },
     "must be positive and finite"},
    {"step of 1.5 ticks", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 1.5e-6); },
     "not a whole multiple of the tick"},
    {"step half a tick", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 0.5e-6); },
     "not a whole multiple of the tick"},
    {"step 1e-8 relative off ten ticks", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 10e-6 * (1.0 + 1e-8)); },
     "not a whole multiple of the tick"},
    {"step of 2^60 ticks", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 1e-6 * 0x1p60); }, "too many ticks"},
    {"NaN communication point", Start::stepping, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(kNaN, 1e-6); },
     "is not finite"},
    {"step on a null instance", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) { return i.do_step_on(nullptr, 0.0, 1e-6); }, nullptr},
    {"get of an unknown value reference", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       const std::uint32_t reference = 9999;
       double value = 0.0;
       return i.get_reals(&reference, 1, &value);
     },
     "unknown value reference 9999"},
    {"set of an unknown value reference", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) { return i.set_real(9999, 1.0); }, "unknown value reference 9999"},
    {"set of an output", Start::stepping,
     [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.outputs[QUORVANE_PU_OUT_PWM1], 1.0); },
     "pwm1 is not an input or a parameter"},
    {"set of duty1", Start::stepping, [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.duty[0], 0.5); },
     "duty1 is not an input or a parameter"},
    {"set of time", Start::stepping, [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.time, 1.0); },
     "time is not an input or a parameter"},
    {"set with a null reference array", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       const double value = 1.0;
       return i.set_reals(nullptr, 1, &value);
     },
     "null value reference or value array"},
    {"get into a null value array", Start::stepping,
     [](FmuInstance& i, const LoadedFmu& f) { return i.get_reals(f.outputs.data(), 1, nullptr); },
     "null value reference or value array"},
    {"get before initialization", Start::instantiated,
     [](FmuInstance& i, const LoadedFmu& f) {
       double value = 0.0;
       return i.get_reals(f.outputs.data(), 1, &value);
     },
     "not allowed in instantiated"},
    {"tick set in step mode", Start::stepping,
     [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.tick, 2e-6); }, "tick is fixed after initialization"},
    {"tick of zero", Start::instantiated, [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.tick, 0.0); },
     "tick must be positive and finite"},
    {"negative tick", Start::initializing, [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.tick, -1e-6); },
     "tick must be positive and finite"},
    {"NaN tick", Start::instantiated, [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.tick, kNaN); },
     "tick must be positive and finite"},
    {"a set with one bad reference changes nothing", Start::stepping,
     [](FmuInstance& i, const LoadedFmu& f) {
       const std::uint32_t references[] = {f.inputs[QUORVANE_PU_IN_VDC], 9999};
       const double values[] = {123.0, 1.0};
       const int status = i.set_reals(references, 2, values);
       return i.get_real(f.inputs[QUORVANE_PU_IN_VDC]) == 123.0 ? kStatusOk : status;
     },
     "unknown value reference 9999"},
    {"get of an Integer", Start::stepping, [](FmuInstance& i, const LoadedFmu& f) { return i.get_integer(&f.tick, 1); },
     "tick is a real (Float64) variable"},
    {"initialization entered twice", Start::initializing,
     [](FmuInstance& i, const LoadedFmu&) { return i.enter_initialization(0.0); },
     "not allowed in initialization mode"},
    {"step after terminate", Start::terminated, [](FmuInstance& i, const LoadedFmu&) { return i.do_step(0.0, 1e-6); },
     "not allowed in terminated"},
    {"set after terminate", Start::terminated,
     [](FmuInstance& i, const LoadedFmu& f) { return i.set_real(f.inputs[QUORVANE_PU_IN_VREF], 1.0); },
     "not allowed in terminated"},
    {"terminate after terminate", Start::terminated, [](FmuInstance& i, const LoadedFmu&) { return i.terminate(); },
     "not allowed in terminated"},
    {"unknown log category", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       return i.set_debug_logging(true, {"logStatusError", "logNoSuchThing"});
     },
     "unknown log category \"logNoSuchThing\""},
    {"deserialise bytes that are no state", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       void* state = nullptr;
       return i.deserialize(std::vector<unsigned char>(64, 0), &state);
     },
     "not a state this FMU serialised"},
    {"deserialise a state with one byte changed", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       void* state = nullptr;
       std::vector<unsigned char> bytes;
       if (i.get_state(&state) != kStatusOk || i.serialize(state, bytes) != kStatusOk) return kStatusOk;
       i.free_state(&state);
       bytes[bytes.size() / 2] ^= 0x10u;
       return i.deserialize(bytes, &state);
     },
     "not a state this FMU serialised"},
    {"set a state that is not one", Start::stepping,
     [](FmuInstance& i, const LoadedFmu&) {
       double not_a_state[64] = {};
       return i.set_state(not_a_state);
     },
     "not a state of this FMU"},
};

struct Case {
  const FmuUnderTest* fmu;
  const RefusedCall* refused;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.fmu->label << ": " << c.refused->name; }

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const FmuUnderTest& fmu : kFmusUnderTest) {
    for (const RefusedCall& refused : kRefusedCalls) cases.push_back({&fmu, &refused});
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.fmu->label) + "_" + info.param.refused->name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class FmuRefusedCall : public ::testing::TestWithParam<Case> {};

TEST_P(FmuRefusedCall, IsAnErrorWithItsReasonLogged) {
  const LoadedFmu fmu(*GetParam().fmu);
  const RefusedCall& refused = *GetParam().refused;
  auto instance = instantiate(fmu.binary, fmu.description, "refused");
  ASSERT_NE(instance, nullptr);
  if (refused.start != Start::instantiated) {
    ASSERT_EQ(instance->enter_initialization(0.0), kStatusOk);
  }
  if (refused.start == Start::stepping || refused.start == Start::terminated) {
    ASSERT_EQ(instance->exit_initialization(), kStatusOk);
  }
  if (refused.start == Start::terminated) {
    ASSERT_EQ(instance->terminate(), kStatusOk);
  }
  instance->clear_log();

  EXPECT_EQ(refused.call(*instance, fmu), kStatusError);
  if (refused.reason != nullptr) {
    ASSERT_FALSE(instance->log().empty()) << "no message logged";
    const LogEntry& entry = instance->log().back();
    EXPECT_EQ(entry.status, kStatusError);
    EXPECT_EQ(entry.category, "logStatusError");
    EXPECT_NE(entry.message.find(refused.reason), std::string::npos) << entry.message;
  }
  // Nothing was changed: a stepping instance still takes a step.
  if (refused.start == Start::stepping) {
    EXPECT_EQ(instance->do_step(0.0, 1e-6), kStatusOk);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FmuRefusedCall, ::testing::ValuesIn(all_cases()), case_name);

class FmuRefusedInstantiation : public ::testing::TestWithParam<FmuUnderTest> {};

TEST_P(FmuRefusedInstantiation, AnotherTokenIsRefusedWithItsReason) {
  const LoadedFmu fmu(GetParam());
  std::vector<LogEntry> log;
  EXPECT_EQ(instantiate_with_token(fmu.binary, fmu.description, "{00000000-0000-0000-0000-000000000000}", &log),
            nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, kStatusError);
  EXPECT_NE(log[0].message.find(fmu.description.token()), std::string::npos) << log[0].message;
}

TEST_P(FmuRefusedInstantiation, AnEmptyNameIsRefused) {
  const LoadedFmu fmu(GetParam());
  std::vector<LogEntry> log;
  EXPECT_EQ(instantiate(fmu.binary, fmu.description, "", false, &log), nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].message.find("instance name must not be empty"), std::string::npos) << log[0].message;
}

INSTANTIATE_TEST_SUITE_P(Versions, FmuRefusedInstantiation, ::testing::ValuesIn(kFmusUnderTest), fmu_label);

}  // namespace
}  // namespace quorvane::fmu_import

namespace quorvane::fmu_import {
namespace {

// What FMI 3 offers beyond the two versions' common calls, refused by an FMU
// for co-simulation without event mode.
TEST(Fmi3RefusedInstantiation, ModelExchangeScheduledExecutionAndEventModeAreRefused) {
  const LoadedFmu fmu(kFmusUnderTest[0]);
  std::vector<LogEntry> log;
  const auto log_message = [](fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category,
                              fmi3String message) {
    static_cast<std::vector<LogEntry>*>(environment)->push_back({static_cast<int>(status), category, message});
  };
  const std::string token = fmu.description.token();
  EXPECT_EQ(fmu.binary.function<fmi3InstantiateModelExchangeTYPE>("fmi3InstantiateModelExchange")(
                "me", token.c_str(), nullptr, fmi3False, fmi3False, &log, log_message),
            nullptr);
  EXPECT_EQ(fmu.binary.function<fmi3InstantiateScheduledExecutionTYPE>("fmi3InstantiateScheduledExecution")(
                "se", token.c_str(), nullptr, fmi3False, fmi3False, &log, log_message, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(fmu.binary.function<fmi3InstantiateCoSimulationTYPE>("fmi3InstantiateCoSimulation")(
                "events", token.c_str(), nullptr, fmi3False, fmi3False, fmi3True, fmi3False, nullptr, 0, &log,
                log_message, nullptr),
            nullptr);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].message.find("co-simulation only"), std::string::npos) << log[0].message;
  EXPECT_NE(log[1].message.find("co-simulation only"), std::string::npos) << log[1].message;
  EXPECT_NE(log[2].message.find("no event mode"), std::string::npos) << log[2].message;
  for (const LogEntry& entry : log) EXPECT_EQ(entry.status, kStatusError);
}

}  // namespace
}  // namespace quorvane::fmu_import
