/*
 * Turns the description of the waveform columns into the text of columns.json. The table pairs
 * each column with its unit and meaning, and waveform_columns_json copies it in table order, then
 * adds two sections on how the decimated rows are averaged and what the extremes file holds. The
 * text is built from constants and the file name passed in; no run data passes through here, so
 * the prose has to be kept in step with the code that writes the rows.
 */
#include "waveform_columns.h"

#include <nlohmann/json.hpp>

#include "grid_sample_row.h"
#include "interval_extremes.h"

namespace quorvane::simulation {

// Entries stand in the order of the row's values, since a reader matches them to columns by
// position. The assertion below compares the counts alone, so swapping two entries still compiles:
// move an entry only together with its column.
const ColumnMeaning kWaveformColumns[] = {
    {"t", "s", "grid time k dt of this row's simuser call"},
    {"vref", "V", "voltage reference at t (input vref)"},
    {"vo", "V", "output (filter capacitor) voltage at t, before this call's gates act (input vo)"},
    {"il", "A", "filter inductor current at t (input il; the library does not read it)"},
    {"i_load", "A", "current into the load at t; nan where the engine does not sense it"},
    {"vbridge", "V", "bridge voltage, leg 1 minus leg 2, applied from t to t + dt"},
    {"vdc", "V", "DC-link voltage at t (input vdc)"},
    {"pwm1", "1", "gate of leg 1 from this call, 0 or 1: leg 1 at vdc when 1, at 0 V when 0"},
    {"pwm2", "1", "gate of leg 2 from this call, 0 or 1"},
    {"uk", "pu of 311 V",
     "regulator output of the last computation; positive raises leg 1's duty and lowers leg 2's: the "
     "bridge's mean voltage over a carrier period is about uk times 311 V"},
    {"rd", "pu of 311 V", "reference read on the last computation call, vref / 311 V"},
    {"umi_1k", "pu of 311 V", "output of the fundamental (50 Hz) resonant section, a part of uk"},
    {"ek", "pu of 311 V", "regulator error of the last computation, rd - vo (positive: output below reference)"},
    {"muestra", "1", "1 on the call on which the carrier counter reached 0 and vo was sampled, else 0"},
    {"contador", "counts", "carrier counter, up from 0 to Ncont / 2 and back, one count per call"},
    {"calculo_u", "1", "1 on a sampling call: the regulator computes on the next call, else 0"},
};
const int kWaveformColumnCount = static_cast<int>(sizeof kWaveformColumns / sizeof kWaveformColumns[0]);
static_assert(sizeof kWaveformColumns / sizeof kWaveformColumns[0] == kGridSampleColumns,
              "one meaning per column of waveforms.csv");

// The columns go into a JSON array, which keeps the table's order; the keys inside each object
// come out sorted by name, because nlohmann::json stores objects that way.
std::string waveform_columns_json(const std::string& file) {
  nlohmann::json columns = nlohmann::json::array();
  for (const ColumnMeaning& c : kWaveformColumns) {
    columns.push_back({{"name", c.name}, {"unit", c.unit}, {"meaning", c.meaning}});
  }
  // With a decimation of 10, the row at k = 20 covers points 15 to 25: 16 to 24 count once, 15 and
  // 25 half each, so the weights add up to 10. The averaged names are spelled out here, so a
  // change to the signals averaged has to be repeated in this list.
  const nlohmann::json decimated = {
      {"method", "interval mean"},
      {"averaged", {"vref", "vo", "il", "i_load", "vbridge", "vdc"}},
      {"meaning",
       "before the full-rate rows, one row per --decimation steps at a grid point k; its averaged columns are "
       "the means over the decimation interval centred on k (points within half an interval once, a point "
       "exactly half an interval away half to each of its rows; an interval cut by the run's start or the "
       "full-rate rows is the mean over its part inside), so the rows do not strobe the switching ripple at "
       "one phase of the carrier; t and the other columns are as sampled at k"},
      {"full_rate_rows", "every grid point, as sampled: the columns' meanings above hold as they stand"}};
  // The column names come from IntervalExtremes itself, the same call that names the fields of the
  // file, so the two lists cannot drift apart; the signals named in the prose can.
  const nlohmann::json extremes = {
      {"file", kWaveformExtremesFile},
      {"columns", IntervalExtremes::column_names()},
      {"meaning",
       "one row per decimated row of the waveform file, in its order: t_first and t_last, the time of the first "
       "and the last step the row covers [s], and for each of vref, vo, il, i_load, pwm1, pwm2 and uk the least "
       "(_min) and the largest (_max) value over every step from t_first to t_last, in the columns' units; a "
       "row covers the steps within half a decimation interval of its grid point (a step exactly half an "
       "interval away belongs to both its rows), the last row every step up to the full-rate rows, so no step "
       "before them is left out; NaN values are skipped, and a signal with no other value in a row is nan"}};
  const nlohmann::json json = {
      {"file", file}, {"columns", columns}, {"decimated_rows", decimated}, {"decimated_extremes", extremes}};
  return json.dump(2) + "\n";
}

}  // namespace quorvane::simulation
