// The FMU's variables: value references and the one table of names, units and
// descriptions that both model descriptions and the instance read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorvane_pu.h"

namespace quorvane::fmu {

// Value references: the host contract's slots keep their order.
constexpr std::uint32_t kTimeReference = 0;
// Also indexes the look-up table below, as do the other references, so small values keep that
// table small.
constexpr std::uint32_t kTickReference = 1;
// Inputs own 10 to 19. An eleventh slot would run into the outputs' range, and the instance
// recovers a slot by subtracting this base.
constexpr std::uint32_t kFirstInputReference = 10;   // + QUORVANE_PU_IN_*
// Outputs own 20 to 29, up to the first duty reference.
constexpr std::uint32_t kFirstOutputReference = 20;  // + QUORVANE_PU_OUT_*
// The duties must stay consecutive, because the instance uses the distance from this reference as
// the index into its duty array.
constexpr std::uint32_t kDuty1Reference = 30;
// The highest reference in use: it sizes the look-up table and bounds find_variable, so a variable
// with a higher one needs both to grow.
constexpr std::uint32_t kDuty2Reference = 31;

// Serves as the tick row's start value and as the record's initial tick, which keeps the published
// and the actual default equal.
constexpr double kDefaultTick = 1e-6;  // the timer's tick, the DLL's dt [s]

// Decides what a set may do: inputs are accepted until termination, parameters only until step
// mode, and the independent variable and outputs are refused.
enum class Causality { independent, parameter, input, output };

// One line of the table. The strings are held as pointers, so they need static storage. The
// instance takes start from here for inputs only; the tick gets its default through kDefaultTick.
struct VariableRow {
  const char* name;
  std::uint32_t value_reference;
  Causality causality;
  const char* unit;  // "" for none
  const char* description;
  double start;  // inputs and parameters
};

// The macro has to expand to a braced list in slot order. A list longer than the slot count does
// not compile, while a shorter one would leave null names at the end.
constexpr const char* kInputNames[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
constexpr const char* kOutputNames[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;

// Slot 3 becomes reference 13. The cast keeps the sum unsigned, so the slot must not be negative.
constexpr std::uint32_t input_reference(int slot) { return kFirstInputReference + static_cast<std::uint32_t>(slot); }
// Slot 3 becomes reference 23.
constexpr std::uint32_t output_reference(int slot) { return kFirstOutputReference + static_cast<std::uint32_t>(slot); }

// Every variable, in the order of the model descriptions.
constexpr VariableRow kVariables[] = {
    {"time", kTimeReference, Causality::independent, "s", "simulation time", 0.0},
    {"tick", kTickReference, Causality::parameter, "s", "timer tick: one controller call per tick, the dt of the DLL",
     kDefaultTick},
    {kInputNames[QUORVANE_PU_IN_FR], input_reference(QUORVANE_PU_IN_FR), Causality::input, "Hz",
     "reference frequency, not read (the tuning is fixed)", 50.0},
    {kInputNames[QUORVANE_PU_IN_VREF], input_reference(QUORVANE_PU_IN_VREF), Causality::input, "V",
     "voltage reference, instantaneous; read on computation calls", 0.0},
    {kInputNames[QUORVANE_PU_IN_FSW], input_reference(QUORVANE_PU_IN_FSW), Causality::input, "Hz",
     "switching frequency; read on every call", 10000.0},
    {kInputNames[QUORVANE_PU_IN_VDC], input_reference(QUORVANE_PU_IN_VDC), Causality::input, "V",
     "DC-link voltage; read on every call", 400.0},
    {kInputNames[QUORVANE_PU_IN_VO], input_reference(QUORVANE_PU_IN_VO), Causality::input, "V",
     "measured output voltage, instantaneous; read on sampling calls", 0.0},
    {kInputNames[QUORVANE_PU_IN_IL], input_reference(QUORVANE_PU_IN_IL), Causality::input, "A",
     "inductor current, not read", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_PWM1], output_reference(QUORVANE_PU_OUT_PWM1), Causality::output, "",
     "gate of leg 1 after the step's last call, 0 or 1", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_PWM2], output_reference(QUORVANE_PU_OUT_PWM2), Causality::output, "",
     "gate of leg 2 after the step's last call, 0 or 1", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_UK], output_reference(QUORVANE_PU_OUT_UK), Causality::output, "pu",
     "regulator output", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_RD], output_reference(QUORVANE_PU_OUT_RD), Causality::output, "pu",
     "voltage reference", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_UMI_1K], output_reference(QUORVANE_PU_OUT_UMI_1K), Causality::output, "pu",
     "output of the fundamental resonant section", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_EK], output_reference(QUORVANE_PU_OUT_EK), Causality::output, "pu", "regulator error",
     0.0},
    {kOutputNames[QUORVANE_PU_OUT_MUESTRA], output_reference(QUORVANE_PU_OUT_MUESTRA), Causality::output, "",
     "1 when the step's last call was a sampling call (counter at 0)", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_CONTADOR], output_reference(QUORVANE_PU_OUT_CONTADOR), Causality::output, "",
     "carrier counter after the step's last call [counts]", 0.0},
    {kOutputNames[QUORVANE_PU_OUT_CALCULO_U], output_reference(QUORVANE_PU_OUT_CALCULO_U), Causality::output, "",
     "1 when a computation runs on the next call", 0.0},
    {"duty1", kDuty1Reference, Causality::output, "", "fraction of the step's calls with the gate of leg 1 on", 0.0},
    {"duty2", kDuty2Reference, Causality::output, "", "fraction of the step's calls with the gate of leg 2 on", 0.0},
};
// 19 rows. As valid rows end at 18, the count itself can stand for "no row" in the index below.
constexpr std::size_t kVariableCount = sizeof kVariables / sizeof kVariables[0];

// Row index of each value reference up to kDuty2Reference (kVariableCount: none),
// so that a get or set finds its variable in one look-up.
struct ReferenceIndex {
  // 32 entries, one for each reference from 0 to 31, gaps included.
  std::size_t rows[kDuty2Reference + 1];
};
// Fills the index with the "no row" mark before entering the rows; left at zero, unused references
// would lead to row 0, which is time. Reference 30 ends up with row 17 and the unused 5 with 19.
// References must be unique, since a later row would replace an earlier one.
constexpr ReferenceIndex make_reference_index() {
  ReferenceIndex index{};
  for (std::size_t& row : index.rows) row = kVariableCount;
  for (std::size_t i = 0; i < kVariableCount; ++i) index.rows[kVariables[i].value_reference] = i;
  return index;
}
// Being constexpr, it is built by the compiler, so a table row whose reference lies beyond the
// array fails the build.
constexpr ReferenceIndex kReferenceIndex = make_reference_index();

// The row of a value reference, or nullptr.
constexpr const VariableRow* find_variable(std::uint32_t value_reference) {
  // Must come before the array access, as references arrive straight from the callers of get and
  // set.
  if (value_reference > kDuty2Reference) return nullptr;
  const std::size_t row = kReferenceIndex.rows[value_reference];
  // Reference 31 gives row 18 and its address; reference 5 gives 19 and so nullptr.
  return row == kVariableCount ? nullptr : &kVariables[row];
}
// Ties the tick to the second row: moving it in the table breaks the build until this line
// follows.
static_assert(find_variable(kTickReference) == &kVariables[1], "the look-up finds the table's rows");

// Units of the table, with their SI base: the per-unit signals are per unit of
// QUORVANE_PU_VOLTAGE_BASE volts.
struct UnitRow {
  const char* name;
  // Exponents of the SI base units. The volt is kg·m²·s⁻³·A⁻¹, hence 1, 2, -3, -1 in its row.
  int kg, m, s, A;
  // Multiplies a value in this unit to give the SI value: 0.5 pu is 0.5 * QUORVANE_PU_VOLTAGE_BASE
  // volts.
  double factor;
};
// Each non-empty unit used in kVariables has its row here; a variable with a new unit needs one as
// well.
constexpr UnitRow kUnits[] = {
    {"s", 0, 0, 1, 0, 1.0},
    {"Hz", 0, 0, -1, 0, 1.0},
    {"V", 1, 2, -3, -1, 1.0},
    {"A", 0, 0, 0, 1, 1.0},
    {"pu", 1, 2, -3, -1, QUORVANE_PU_VOLTAGE_BASE},
};

// Log categories the instance reports under.
enum LogCategory : unsigned { kLogError = 1u, kLogWarning = 2u, kLogCalls = 4u };
// The name is matched exactly, case included, when categories are switched, and is also the text
// passed to the log sink.
struct LogCategoryRow {
  const char* name;
  LogCategory category;
  const char* description;
};
// log finds a category's name through this table, so a category without a row would produce no
// message.
constexpr LogCategoryRow kLogCategories[] = {
    {"logStatusError", kLogError, "refused calls and their reasons (always reported)"},
    {"logStatusWarning", kLogWarning, "calls that went through with a warning"},
    {"logCalls", kLogCalls, "every call of the interface, with its arguments"},
};
// 1 | 2 | 4 = 7; a new category has to be added here to be covered by "all".
constexpr unsigned kAllLogCategories = kLogError | kLogWarning | kLogCalls;

}  // namespace quorvane::fmu
