/*
 * Turns netlist text into logical lines and tests them against the convention, collecting problems
 * instead of stopping at the first. The title is judged on its own; each later line is split into
 * tokens and read as a control card or an element by its first token. The pass over the lines
 * tracks open subcircuits and .control blocks and records which required elements turned up, so
 * missing ones can be reported only after it ends. Control characters are looked for in the raw
 * text, because comments are already gone from the logical lines.
 */
#include "netlist_convention.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

namespace quorvane::ngspice {
namespace {

// Netlist names and cards are compared in lower case. The cast to unsigned char matters:
// std::tolower is undefined for a negative char, which a byte above 0x7f can be.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// ngspice's white space: C's isspace, vertical tab and form feed included.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(std::string_view text) {
  const auto blank = [](char c) { return is_blank(c); };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// ngspice's inline comments: ';' anywhere, '$' after a blank, '//' anywhere.
std::string without_inline_comment(const std::string& line) {
  // The earliest marker wins: each search lowers the cut, and npos leaves it at the end of the
  // line.
  std::size_t cut = line.size();
  cut = std::min(cut, line.find(';'));
  cut = std::min(cut, line.find("//"));
  // Starts at 1 because a '$' counts only after a blank, so there must be a character before it.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '$' && is_blank(line[i - 1])) {
      cut = std::min(cut, i);
      break;
    }
  }
  return line.substr(0, cut);
}

// Splits at blanks and commas outside brackets: "V1 a,0 pwl(0 0 1n 1)" gives V1, a, 0 and "pwl(0 0
// 1n 1)". Runs of separators yield no empty tokens.
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> result;
  std::string token;
  int braces = 0;  // {expressions} and (arguments) stay one token
  for (char c : line) {
    if (c == '{' || c == '(') ++braces;
    if (c == '}' || c == ')') --braces;
    // A stray closing bracket takes the depth below zero; testing for <= 0 keeps the rest of the
    // line splitting.
    if ((is_blank(c) || c == ',') && braces <= 0) {
      if (!token.empty()) result.push_back(token);
      token.clear();
      continue;
    }
    token += c;
  }
  if (!token.empty()) result.push_back(token);
  return result;
}

// How many tokens after the name are nodes, by the element's letter (the
// largest count where a device takes a variable number).
std::size_t node_count(char letter, const std::vector<std::string>& words) {
  switch (letter) {
    case 'e':
    case 'g':
    case 's':
    case 't':
    case 'm':
    case 'o':
    case 'q':
      return 4;
    case 'j':
    case 'z':
    case 'u':
      return 3;
    case 'k':
      return 0;
    case 'x': {  // nodes, then the subcircuit's name, then parameters
      // Counts the words before the first parameter, then takes off the subcircuit's name: "X1 a b
      // amp gain=2" counts a, b and amp, so it has 2 nodes.
      std::size_t n = 0;
      while (n + 1 < words.size() && words[n + 1].find('=') == std::string::npos && lower(words[n + 1]) != "params:") {
        ++n;
      }
      return n == 0 ? 0 : n - 1;
    }
    default:
      return 2;
  }
}

// Expects the card in lower case and compares all of it, so .options is not taken for .op.
bool is_analysis(const std::string& card) {
  static const char* const kAnalyses[] = {".tran", ".op", ".ac",    ".dc",  ".noise", ".tf",
                                          ".sens", ".pz", ".disto", ".pss", ".sp"};
  for (const char* analysis : kAnalyses) {
    if (card == analysis) return true;
  }
  return false;
}

std::string quote(const NetlistLine& line) { return "line " + std::to_string(line.number) + " \"" + line.text + "\""; }

// Bytes below space other than white space: ngspice's reading of them is its own.
void add_control_characters(std::string_view text, NetlistCheck& check) {
  int number = 1;
  for (const char c : text) {
    if (c == '\n') {
      ++number;
    } else if (static_cast<unsigned char>(c) < 0x20 && !is_blank(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      check.problems.push_back("line " + std::to_string(number) + " holds the control character " + code);
      if (check.problems.size() > 100) return;
    }
  }
}

}  // namespace

// Trimming also removes the '\r' of a CRLF file. Comments are not stripped, so ".end;x" does not
// end the netlist here.
bool ends_netlist(std::string_view line) { return lower(trim(line)) == ".end"; }

std::vector<NetlistLine> logical_lines(std::string_view text) {
  std::vector<NetlistLine> lines;
  std::istringstream input{std::string(text)};
  std::string raw;
  int number = 0;
  while (std::getline(input, raw)) {
    ++number;
    // The title is kept whatever it holds, even blank or starting with '*', so element 0 is the
    // title for every text that has a line.
    if (number == 1) {
      lines.push_back({1, trim(raw)});
      continue;
    }
    std::string line = trim(raw);
    // Tested before inline comments are cut; afterwards ".end;x" would look like a plain .end and
    // hide the lines after it from the check.
    if (ends_netlist(line)) break;
    if (line.empty() || line[0] == '*') continue;
    line = trim(without_inline_comment(line));
    if (line.empty()) continue;
    if (line[0] == '+') {
      // Joins the last kept line, so comments and blank lines in between do not break a
      // continuation. With only the title kept so far, the continuation is dropped and the title
      // stays as it is.
      if (lines.size() > 1) lines.back().text += " " + trim(line.substr(1));
      continue;
    }
    // A line of nothing but commas has no tokens and is dropped.
    const std::vector<std::string> words = tokens(line);
    if (words.empty()) continue;
    lines.push_back({number, line});
  }
  return lines;
}

NetlistCheck check_netlist(std::string_view text) {
  NetlistCheck check;
  const std::vector<NetlistLine> lines = logical_lines(text);
  if (lines.empty()) {
    check.problems.push_back("the netlist is empty");
    return check;
  }

  // The pointers refer to elements of lines, which must therefore not change while this map is in
  // use.
  std::map<std::string, const NetlistLine*> found;  // convention element (lower case) -> line
  bool output_node_seen = false;
  int subcircuit_depth = 0;
  bool in_control = false;
  const std::string leg1 = lower(kLeg1Source), leg2 = lower(kLeg2Source);
  const std::string inductor = lower(kInductor), load_sense = lower(kLoadSense);

  const std::string title = lower(lines[0].text);
  if (title.rfind("*ng_script", 0) == 0 || title.rfind(".control", 0) == 0) {
    // ngspice reads such a netlist as a script of commands.
    check.problems.push_back(quote(lines[0]) + ": the title cannot start a script (*ng_script or .control)");
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const NetlistLine& line = lines[i];
    const std::vector<std::string> words = tokens(line.text);
    if (words.empty()) continue;
    const std::string first = lower(words.front());
    // Lines inside the block are commands, not elements; the block was already reported once at
    // its start.
    if (in_control) {
      if (first == ".endc") in_control = false;
      continue;
    }
    if (first[0] == '.') {
      if (first == ".end") {
        // ".end" with more on its line (e.g. ".end;x"): ngspice does not end there.
        check.problems.push_back(quote(line) + ": .end stands alone on its line");
      } else if (first.rfind(".control", 0) == 0) {
        check.problems.push_back(quote(line) +
                                 ": a .control block is not allowed; the engine issues the analysis itself");
        in_control = true;
      } else if (is_analysis(first)) {
        check.problems.push_back(
            quote(line) + ": the engine issues the analysis itself (a transient at the host step); remove this line");
      } else if (first == ".subckt") {
        ++subcircuit_depth;
      } else if (first == ".ends") {
        // Held at zero: after a stray .ends, a negative depth would make the next .subckt count as
        // top level and its inner names as the netlist's own.
        subcircuit_depth = std::max(0, subcircuit_depth - 1);
      }
      continue;
    }
    if (subcircuit_depth > 0) continue;  // names inside a subcircuit are local to it

    const char letter = first[0];
    // A short line such as "R1 vo" has fewer words than its letter's count of 2; the limit keeps
    // the index inside words.
    const std::size_t nodes = std::min(node_count(letter, words), words.size() - 1);
    for (std::size_t n = 1; n <= nodes; ++n) {
      if (lower(words[n]) == kOutputNode) output_node_seen = true;
    }
    // Searches every word after the name, so the keyword is found wherever it stands on the line.
    const bool external =
        std::any_of(words.begin() + 1, words.end(), [](const std::string& w) { return lower(w) == "external"; });
    if (first == leg1 || first == leg2 || first == inductor || first == load_sense) {
      if (found.count(first) != 0) {
        check.problems.push_back(quote(line) + ": " + words.front() + " is already defined on line " +
                                 std::to_string(found[first]->number));
        // The first definition stays the recorded one, and the duplicate's own form is not
        // checked.
        continue;
      }
      found[first] = &line;
    }
    if (first == leg1 || first == leg2) {
      // Exactly four tokens: name, two nodes and the keyword. "Vleg1 a 0 dc 0 external" has six
      // and is refused.
      if (words.size() != 4 || lower(words[3]) != "external") {
        check.problems.push_back(quote(line) + ": a leg source reads \"" + words.front() +
                                 " <midpoint> <rail> external\" and nothing more");
      }
    } else if (external) {
      check.problems.push_back(quote(line) + ": only " + kLeg1Source + " and " + kLeg2Source +
                               " are driven by the engine; " + words.front() + " cannot be external");
    }
  }
  if (in_control) check.problems.push_back("the .control block has no .endc");
  // Runs over the whole text, so comments and lines after .end count too. It stops once the list
  // holds more than 100 problems, those found earlier included.
  add_control_characters(text, check);

  const std::string title_hint = " (line 1 is the netlist's title, which SPICE does not read as an element)";
  const auto title_has = [&](const std::string& name) {
    const std::vector<std::string> words = tokens(lines[0].text);
    return !words.empty() && lower(words.front()) == name;
  };
  // Takes the name twice: in lower case for the lookup, and as shown to the user.
  const auto require = [&](const std::string& name, const char* shown, const std::string& form) {
    if (found.count(name) != 0) return;
    check.problems.push_back(std::string("no ") + shown + " (" + form + ")" + (title_has(name) ? title_hint : ""));
  };
  require(leg1, "leg source Vleg1", "\"Vleg1 <midpoint> <rail> external\"");
  require(leg2, "leg source Vleg2", "\"Vleg2 <midpoint> <rail> external\"");
  require(inductor, "inductor Lf", "its current is the measured inductor current");
  if (!output_node_seen) {
    check.problems.push_back(std::string("no node ") + kOutputNode + " (the measured output voltage, against ground)");
  }
  // Vload is optional, so its absence is recorded and not reported as a problem.
  check.has_load_sense = found.count(load_sense) != 0;
  return check;
}

}  // namespace quorvane::ngspice
