// A small Windows co-simulation master: loads an FMU's Windows binary, drives
// it through the standard's calls with a 1 µs step over the golden input, and
// compares every output with the golden output, bit for bit.
// Usage: fmu_golden_host BINARY FMI_VERSION TOKEN REFERENCES GOLDEN_DIR
//   REFERENCES: a file of "name valueReference" lines (from modelDescription.xml)
// Exit 0 when every output matches.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fmi2_declarations.h"
#include "fmi3_declarations.h"
#include "quorvane_pu.h"
#include "same_value.h"
#include "trace_csv.h"

namespace {

// One instance in step mode, either version.
class Slave {
 public:
  virtual ~Slave() = default;
  // The three calls return false for any status but OK, a warning included, so the caller stops at
  // the first irregular answer.
  virtual bool set(const fmi3ValueReference* references, std::size_t count, const double* values) = 0;
  virtual bool get(const fmi3ValueReference* references, std::size_t count, double* values) = 0;
  virtual bool step(double t, double h) = 0;
};

// Function is a function type, not a pointer, as the FMI headers' TYPE names are. A missing export
// ends the process with status 1, so callers never see a null pointer.
template <class Function>
Function* resolve(HMODULE module, const char* name) {
  auto* address = reinterpret_cast<void*>(GetProcAddress(module, name));
  if (address == nullptr) {
    std::fprintf(stderr, "FAIL: the binary does not export %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<Function*>(address);
}

void fmi2_logger(fmi2ComponentEnvironment, fmi2String instance, fmi2Status status, fmi2String category,
                 fmi2String message, ...) {
  // The FMI 2 message is a printf format with its arguments following; longer text is cut to 1023
  // characters and still terminated.
  char text[1024];
  va_list arguments;
  va_start(arguments, message);
  std::vsnprintf(text, sizeof text, message, arguments);
  va_end(arguments);
  std::fprintf(stderr, "%s [%s, status %d]: %s\n", instance, category, static_cast<int>(status), text);
}

class Fmi2Slave final : public Slave {
 public:
  // The functions needed later, the one that frees the instance among them, are resolved before an
  // instance exists. Those needed only for starting up are resolved where they are called. When
  // this returns, the instance is initialised and ready for its first step.
  Fmi2Slave(HMODULE module, const std::string& token)
      : free_instance_(resolve<fmi2FreeInstanceTYPE>(module, "fmi2FreeInstance")),
        set_real_(resolve<fmi2SetRealTYPE>(module, "fmi2SetReal")),
        get_real_(resolve<fmi2GetRealTYPE>(module, "fmi2GetReal")),
        do_step_(resolve<fmi2DoStepTYPE>(module, "fmi2DoStep")) {
    // The token must be the GUID the binary was built with. There is no resource folder, the
    // instance is not visible and debug logging is off.
    component_ = resolve<fmi2InstantiateTYPE>(module, "fmi2Instantiate")("golden", fmi2CoSimulation, token.c_str(),
                                                                         nullptr, &callbacks_, fmi2False, fmi2False);
    // The order is the standard's: set up the experiment, then enter and leave initialization
    // mode. The || stops at the first failure, so no call is made on a null or failed instance.
    // Time starts at 0, with no tolerance and no stop time given.
    if (component_ == nullptr ||
        resolve<fmi2SetupExperimentTYPE>(module, "fmi2SetupExperiment")(component_, fmi2False, 0.0, 0.0, fmi2False,
                                                                        0.0) != fmi2OK ||
        resolve<fmi2EnterInitializationModeTYPE>(module, "fmi2EnterInitializationMode")(component_) != fmi2OK ||
        resolve<fmi2ExitInitializationModeTYPE>(module, "fmi2ExitInitializationMode")(component_) != fmi2OK) {
      std::fprintf(stderr, "FAIL: the FMI 2 instance did not initialise\n");
      std::exit(1);
    }
  }
  ~Fmi2Slave() override { free_instance_(component_); }
  bool set(const fmi3ValueReference* references, std::size_t count, const double* values) override {
    // References of either FMI version are 32-bit unsigned integers, which is why the shared
    // interface can use the FMI 3 type here without a conversion.
    return set_real_(component_, references, count, values) == fmi2OK;
  }
  bool get(const fmi3ValueReference* references, std::size_t count, double* values) override {
    return get_real_(component_, references, count, values) == fmi2OK;
  }
  // fmi2True promises that the master will not go back to a state before this step.
  bool step(double t, double h) override { return do_step_(component_, t, h, fmi2True) == fmi2OK; }

 private:
  // A member and not a local of the constructor: the instance may use these callbacks until it is
  // freed, so they must live as long. Declared first, it is also initialised before the
  // constructor's body passes its address.
  const fmi2CallbackFunctions callbacks_ = {fmi2_logger, std::calloc, std::free, nullptr, nullptr};
  fmi2FreeInstanceTYPE* free_instance_;
  fmi2SetRealTYPE* set_real_;
  fmi2GetRealTYPE* get_real_;
  fmi2DoStepTYPE* do_step_;
  fmi2Component component_ = nullptr;
};

// Unlike in FMI 2, the message arrives as finished text, so it is printed as an argument and never
// used as a format.
void fmi3_log(fmi3InstanceEnvironment, fmi3Status status, fmi3String category, fmi3String message) {
  std::fprintf(stderr, "[%s, status %d]: %s\n", category, static_cast<int>(status), message);
}

class Fmi3Slave final : public Slave {
 public:
  Fmi3Slave(HMODULE module, const std::string& token)
      : free_instance_(resolve<fmi3FreeInstanceTYPE>(module, "fmi3FreeInstance")),
        set_float64_(resolve<fmi3SetFloat64TYPE>(module, "fmi3SetFloat64")),
        get_float64_(resolve<fmi3GetFloat64TYPE>(module, "fmi3GetFloat64")),
        do_step_(resolve<fmi3DoStepTYPE>(module, "fmi3DoStep")) {
    // Event mode and early return are both declined, so leaving initialization mode leads straight
    // to step mode. No intermediate variables are requested, hence the null list with count 0 and
    // the null update callback.
    instance_ = resolve<fmi3InstantiateCoSimulationTYPE>(module, "fmi3InstantiateCoSimulation")(
        "golden", token.c_str(), nullptr, fmi3False, fmi3False, fmi3False, fmi3False, nullptr, 0, nullptr, fmi3_log,
        nullptr);
    if (instance_ == nullptr ||
        resolve<fmi3EnterInitializationModeTYPE>(module, "fmi3EnterInitializationMode")(instance_, fmi3False, 0.0, 0.0,
                                                                                        fmi3False, 0.0) != fmi3OK ||
        resolve<fmi3ExitInitializationModeTYPE>(module, "fmi3ExitInitializationMode")(instance_) != fmi3OK) {
      std::fprintf(stderr, "FAIL: the FMI 3 instance did not initialise\n");
      std::exit(1);
    }
  }
  ~Fmi3Slave() override { free_instance_(instance_); }
  bool set(const fmi3ValueReference* references, std::size_t count, const double* values) override {
    // The count is passed twice: FMI 3 takes the number of references and the number of values
    // separately, and they are equal because each variable is a scalar.
    return set_float64_(instance_, references, count, values, count) == fmi3OK;
  }
  bool get(const fmi3ValueReference* references, std::size_t count, double* values) override {
    return get_float64_(instance_, references, count, values, count) == fmi3OK;
  }
  bool step(double t, double h) override {
    fmi3Boolean event = fmi3False, terminate = fmi3False, early = fmi3False;
    fmi3Float64 last = 0.0;
    // An OK status is not enough: a step that asks for an event, asks to terminate or returns
    // early did not simply cover the whole of h, and counts as refused.
    return do_step_(instance_, t, h, fmi3True, &event, &terminate, &early, &last) == fmi3OK && !event && !terminate &&
           !early;
  }

 private:
  fmi3FreeInstanceTYPE* free_instance_;
  fmi3SetFloat64TYPE* set_float64_;
  fmi3GetFloat64TYPE* get_float64_;
  fmi3DoStepTYPE* do_step_;
  fmi3Instance instance_ = nullptr;
};

// Reading stops at the first line that does not parse, and a name given twice keeps its last
// reference. A file that cannot be opened gives an empty map, which run() notices when it looks up
// the first name.
std::map<std::string, fmi3ValueReference> read_references(const std::string& path) {
  std::map<std::string, fmi3ValueReference> references;
  std::ifstream in(path);
  std::string name;
  unsigned long reference = 0;
  while (in >> name >> reference) references[name] = static_cast<fmi3ValueReference>(reference);
  return references;
}

int run(const std::string& binary, const std::string& version, const std::string& token,
        const std::string& references_file, const std::string& golden_dir) {
  HMODULE module = LoadLibraryA(binary.c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "FAIL: cannot load %s (error %lu)\n", binary.c_str(), GetLastError());
    return 1;
  }
  const auto references = read_references(references_file);
  const char* const input_names[QUORVANE_PU_INPUTS] = QUORVANE_PU_INPUT_NAMES;
  const char* const output_names[QUORVANE_PU_OUTPUTS] = QUORVANE_PU_OUTPUT_NAMES;
  fmi3ValueReference inputs[QUORVANE_PU_INPUTS], outputs[QUORVANE_PU_OUTPUTS];
  // at() throws for a name that is not in the file, and main turns that into exit status 1;
  // operator[] would silently use reference 0.
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) inputs[i] = references.at(input_names[i]);
  for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) outputs[j] = references.at(output_names[j]);

  quorvane::trace::CsvReader input(golden_dir + "/sine_tracking_input.csv");
  quorvane::trace::CsvReader expected(golden_dir + "/sine_tracking_output.csv");
  std::size_t input_columns[QUORVANE_PU_INPUTS], output_columns[QUORVANE_PU_OUTPUTS];
  // Columns are found by name, so the order of the columns in the golden files need not match that
  // of the C interface.
  for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) input_columns[i] = input.column_index(input_names[i]);
  for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) output_columns[j] = expected.column_index(output_names[j]);
  const std::size_t dt_column = input.column_index("dt");

  int mismatches = 0;
  std::size_t row = 0;
  {
    Fmi2Slave* fmi2 = nullptr;
    Fmi3Slave* fmi3 = nullptr;
    // Any version other than "2" is taken as FMI 3.
    if (version == "2") {
      fmi2 = new Fmi2Slave(module, token);
    } else {
      fmi3 = new Fmi3Slave(module, token);
    }
    // The casts give both branches the same type; from here on the loop does not know the version.
    // Exactly one of the two pointers is set.
    Slave& slave = fmi2 != nullptr ? static_cast<Slave&>(*fmi2) : static_cast<Slave&>(*fmi3);
    std::vector<double> in_row, expected_row;
    while (input.next_row(in_row)) {
      // The two files are read in lockstep, one expected row for each input row.
      if (!expected.next_row(expected_row)) {
        std::fprintf(stderr, "FAIL: the golden output ends at row %zu\n", row);
        return 1;
      }
      double in[QUORVANE_PU_INPUTS], out[QUORVANE_PU_OUTPUTS];
      for (int i = 0; i < QUORVANE_PU_INPUTS; ++i) in[i] = in_row[input_columns[i]];
      const double dt = in_row[dt_column];
      // Inputs are set before the step and outputs read after it, so row k of the golden output
      // belongs to the end of step k. The time is row * dt instead of a running sum, which would
      // collect rounding errors: row 2999 at 1 µs starts at 2.999 ms.
      if (!slave.set(inputs, QUORVANE_PU_INPUTS, in) || !slave.step(static_cast<double>(row) * dt, dt) ||
          !slave.get(outputs, QUORVANE_PU_OUTPUTS, out)) {
        std::fprintf(stderr, "FAIL: a call was refused at row %zu\n", row);
        return 1;
      }
      for (int j = 0; j < QUORVANE_PU_OUTPUTS; ++j) {
        // The counter rises for each differing value, but only the first 10 are printed. It stands
        // after the && so that equal values do not count.
        if (!quorvane::trace::same_value(out[j], expected_row[output_columns[j]]) && ++mismatches <= 10) {
          std::fprintf(stderr, "FAIL: %s at row %zu: %.17g, golden %.17g\n", output_names[j], row, out[j],
                       expected_row[output_columns[j]]);
        }
      }
      ++row;
    }
    // Deleting the pointer that stayed null does nothing; the other frees the FMU instance while
    // its binary is still loaded.
    delete fmi2;
    delete fmi3;
  }
  // The row count is checked as well, because an empty or shortened input would otherwise pass
  // with 0 mismatches.
  if (mismatches != 0 || row != 3000) {
    std::fprintf(stderr, "FAIL: %d mismatches over %zu rows\n", mismatches, row);
    return 1;
  }
  std::printf("ok: %s (FMI %s) reproduces the golden trace bit for bit over %zu steps\n", binary.c_str(),
              version.c_str(), row);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Five arguments and the program's name. Wrong usage exits with 2, to tell it from a failed
  // comparison, which gives 1.
  if (argc != 6) {
    std::fprintf(stderr, "usage: fmu_golden_host BINARY FMI_VERSION TOKEN REFERENCES GOLDEN_DIR\n");
    return 2;
  }
  // Exceptions from below, such as an unknown variable name in run(), become a FAIL line and
  // status 1 instead of an abnormal end of the process.
  try {
    return run(argv[1], argv[2], argv[3], argv[4], argv[5]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAIL: %s\n", error.what());
    return 1;
  }
}
