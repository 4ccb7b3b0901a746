// Writes the parts of modelDescription.xml that come from the variable table
// (units, log categories, variables, model structure) for one FMI version;
// write_model_description.cmake puts them into the version's template.
// Usage: quorvane_fmu_fragments --fmi-version 2|3 --output-dir DIR
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "variables.h"

namespace {

using quorvane::fmu::Causality;
using quorvane::fmu::VariableRow;

// The shortest decimal text that reads back as the same double.
std::string exact_decimal(double value) {
  // Tries each precision from 17 significant digits down to 1 and keeps the shortest text that
  // parses back to the same value. 17 digits are enough for any finite double, so a finite input
  // yields a result. A NaN equals nothing, itself included, and would give an empty string.
  std::string best;
  for (int digits = 17; digits >= 1; --digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    // The loop can't stop at the first success, because fewer digits can switch %g to exponent
    // form: 100000 prints as "100000" down to 6 digits but as the shorter "1e+05" at 5. For 0.1,
    // 17 digits give "0.10000000000000001" and 16 give "0.1", which then stays.
    if (std::strtod(text, nullptr) == value && (best.empty() || std::strlen(text) < best.size())) best = text;
  }
  return best;
}

// Names and descriptions are the table's own: none needs escaping in a
// double-quoted attribute, which the check keeps true.
bool plain_text(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    // '>' and the apostrophe pass, since XML allows both inside a double-quoted value.
    if (*c == '<' || *c == '&' || *c == '"') return false;
  }
  return true;
}

const char* causality_name(Causality causality) {
  switch (causality) {
    case Causality::independent:
      return "independent";
    case Causality::parameter:
      return "parameter";
    case Causality::input:
      return "input";
    case Causality::output:
      return "output";
  }
  // Reached only by a value outside the four enumerators; without a default label, compilers can
  // warn when a new one isn't handled.
  return "";
}

// The attributes both versions share: causality, variability and initial.
std::string kind_attributes(const VariableRow& row) {
  // The leading space lets callers append the result straight after a closing quote.
  std::string text = std::string(" causality=\"") + causality_name(row.causality) + "\"";
  switch (row.causality) {
    case Causality::independent:
      // FMI doesn't allow initial on independent or input variables, so these two cases leave it
      // out.
      return text + " variability=\"continuous\"";
    case Causality::parameter:
      return text + " variability=\"fixed\" initial=\"exact\"";
    case Causality::input:
      return text + " variability=\"continuous\"";
    case Causality::output:
      // Outputs change only in a step: discrete, computed by the FMU.
      return text + " variability=\"discrete\" initial=\"calculated\"";
  }
  return text;
}

// Has to agree with kind_attributes: FMI requires start for inputs and for initial="exact", and
// forbids it for initial="calculated" and for the independent variable.
bool has_start(const VariableRow& row) {
  return row.causality == Causality::parameter || row.causality == Causality::input;
}

std::string units() {
  std::ostringstream out;
  out << "  <UnitDefinitions>\n";
  for (const auto& unit : quorvane::fmu::kUnits) {
    out << "    <Unit name=\"" << unit.name << "\"><BaseUnit";
    // Zero exponents and a factor of 1 are the FMI defaults, so they are left out; a row with
    // nothing else ends up as a BaseUnit without attributes, which is valid.
    if (unit.kg != 0) out << " kg=\"" << unit.kg << "\"";
    if (unit.m != 0) out << " m=\"" << unit.m << "\"";
    if (unit.s != 0) out << " s=\"" << unit.s << "\"";
    if (unit.A != 0) out << " A=\"" << unit.A << "\"";
    // Streams print six significant digits by default, which could alter a conversion factor.
    if (unit.factor != 1.0) out << " factor=\"" << exact_decimal(unit.factor) << "\"";
    out << "/></Unit>\n";
  }
  // No newline after the closing tag, here and in the other builders: write_file adds it.
  out << "  </UnitDefinitions>";
  return out.str();
}

std::string log_categories() {
  std::ostringstream out;
  out << "  <LogCategories>\n";
  for (const auto& category : quorvane::fmu::kLogCategories) {
    out << "    <Category name=\"" << category.name << "\" description=\"" << category.description << "\"/>\n";
  }
  out << "  </LogCategories>";
  return out.str();
}

std::string variables_fmi2() {
  std::ostringstream out;
  out << "  <ModelVariables>\n";
  // FMI 2 refers to variables by their 1-based position in this list. structure_fmi2 counts the
  // same table in the same order, so a row skipped or reordered in one function must be in the
  // other too.
  int index = 1;
  for (const VariableRow& row : quorvane::fmu::kVariables) {
    out << "    <!-- index " << index++ << " -->\n";
    out << "    <ScalarVariable name=\"" << row.name << "\" valueReference=\"" << row.value_reference
        << "\" description=\"" << row.description << "\"" << kind_attributes(row) << ">\n      <Real";
    // An empty unit string means no unit attribute. In FMI 2 unit and start belong to the nested
    // Real element; FMI 3 puts them on Float64 itself.
    if (row.unit[0] != '\0') out << " unit=\"" << row.unit << "\"";
    if (has_start(row)) out << " start=\"" << exact_decimal(row.start) << "\"";
    out << "/>\n    </ScalarVariable>\n";
  }
  out << "  </ModelVariables>";
  return out.str();
}

std::string variables_fmi3() {
  std::ostringstream out;
  out << "  <ModelVariables>\n";
  for (const VariableRow& row : quorvane::fmu::kVariables) {
    out << "    <Float64 name=\"" << row.name << "\" valueReference=\"" << row.value_reference << "\" description=\""
        << row.description << "\"" << kind_attributes(row);
    if (row.unit[0] != '\0') out << " unit=\"" << row.unit << "\"";
    if (has_start(row)) out << " start=\"" << exact_decimal(row.start) << "\"";
    out << "/>\n";
  }
  out << "  </ModelVariables>";
  return out.str();
}

// No output changes before the next step, whatever the inputs are set to: no
// output depends on a known at the same time (empty dependency lists).
std::string structure_fmi2() {
  std::ostringstream outputs, initial;
  int index = 1;
  for (const VariableRow& row : quorvane::fmu::kVariables) {
    if (row.causality == Causality::output) {
      // An empty list differs from a missing one: without the attribute, an importer must assume
      // dependence on all knowns. Outputs are listed again as initial unknowns because
      // kind_attributes marks them "calculated".
      outputs << "      <Unknown index=\"" << index << "\" dependencies=\"\"/>\n";
      initial << "      <Unknown index=\"" << index << "\" dependencies=\"\"/>\n";
    }
    // Counts every row, not just outputs: an output in third place gets index 3 even if it is the
    // first output.
    ++index;
  }
  return "  <ModelStructure>\n    <Outputs>\n" + outputs.str() + "    </Outputs>\n    <InitialUnknowns>\n" +
         initial.str() + "    </InitialUnknowns>\n  </ModelStructure>";
}

// FMI 3 identifies variables by value reference, so no position is counted. It has no wrapper
// elements either, but all Output entries must still precede the InitialUnknown ones, hence two
// streams.
std::string structure_fmi3() {
  std::ostringstream outputs, initial;
  for (const VariableRow& row : quorvane::fmu::kVariables) {
    if (row.causality == Causality::output) {
      outputs << "    <Output valueReference=\"" << row.value_reference << "\" dependencies=\"\"/>\n";
      initial << "    <InitialUnknown valueReference=\"" << row.value_reference << "\" dependencies=\"\"/>\n";
    }
  }
  return "  <ModelStructure>\n" + outputs.str() + initial.str() + "  </ModelStructure>";
}

bool write_file(const std::string& path, const std::string& text) {
  // Binary mode keeps '\n' as it is on Windows, so the output is the same on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  // Closing before the test flushes the buffer, so a late failure such as a full disk is reported
  // as well as a failed open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "quorvane_fmu_fragments: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the variable-table parts of the FMU's modelDescription.xml"};
  int version = 0;
  std::string output_dir;
  app.add_option("--fmi-version", version, "FMI version")->required()->check(CLI::IsMember({2, 3}));
  app.add_option("--output-dir", output_dir, "folder for units.xml, log_categories.xml, variables.xml, structure.xml")
      ->required()
      ->check(CLI::ExistingDirectory);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    // Help requests also arrive as a ParseError, with code 0; real usage errors become 2, distinct
    // from the 1 used for bad table text or a failed write.
    return code == 0 ? 0 : 2;
  }
  // Runs before any file is written, so a rejected table leaves the output folder untouched.
  for (const VariableRow& row : quorvane::fmu::kVariables) {
    if (!plain_text(row.name) || !plain_text(row.description)) {
      std::fprintf(stderr, "quorvane_fmu_fragments: %s: names and descriptions must need no XML escape\n", row.name);
      return 1;
    }
  }
  const std::string dir = output_dir + "/";
  // && stops at the first failure, leaving the files before it in place. IsMember has limited
  // version to 2 or 3, so "not 2" means 3 below.
  const bool written = write_file(dir + "units.xml", units()) &&
                       write_file(dir + "log_categories.xml", log_categories()) &&
                       write_file(dir + "variables.xml", version == 2 ? variables_fmi2() : variables_fmi3()) &&
                       write_file(dir + "structure.xml", version == 2 ? structure_fmi2() : structure_fmi3());
  return written ? 0 : 1;
}
