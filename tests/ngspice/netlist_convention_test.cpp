// The user-netlist convention, checked on text alone.
#include "netlist_convention.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::ngspice {
namespace {

// A netlist that follows the convention; cases change one thing in it.
const std::string kGood =
    "inverter\n"
    "Vleg1 leg1 rail external\n"
    "Vleg2 0 rail external\n"
    "RLf leg1 x 0.05\n"
    "Lf x vo 1m\n"
    "Cf vo 0 20u\n"
    "Rload vo 0 48.4\n"
    ".end\n";

// Changes the first occurrence only. The text to replace must occur in kGood: a miss is recorded
// as a test failure, and the replace at npos then throws std::out_of_range.
std::string replaced(const std::string& from, const std::string& to) {
  std::string text = kGood;
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Puts each problem on its own line of one text, so that a test can look for a phrase without
// knowing which problem holds it or in what order they come.
std::string joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + "\n";
  return text;
}

// The third case needs several rules at once: the comment line is skipped, the continuation is
// joined to lf, and VO in capitals on that continuation still counts as the node vo.
TEST(NetlistConvention, AcceptsTheConventionInAnyCaseWithCommentsAndContinuations) {
  const std::string cases[] = {
      kGood,
      replaced("Vleg1 leg1 rail external", "VLEG1 leg1 rail EXTERNAL"),
      replaced("Lf x vo 1m", "* the filter inductor\nlf x\n+ VO 1m ; inline comment"),
      replaced("Cf vo 0 20u", "Cf vo 0 20u $ farads\n\n   \n"),
      // the output node as a node of a subcircuit instance
      replaced("Cf vo 0 20u", "Xc vo 0 capacitor c=20u\n.subckt capacitor a b c=1u\nC1 a b {c}\n.ends"),
  };
  for (const std::string& text : cases) {
    const NetlistCheck check = check_netlist(text);
    EXPECT_TRUE(check.ok()) << text << "\n" << joined(check.problems);
    EXPECT_FALSE(check.has_load_sense);
  }
  // A source Vload between vo and the load is what turns the load sense on. None of the texts
  // above has one, so there it stays off.
  EXPECT_TRUE(check_netlist(replaced("Rload vo 0", "Vload vo ld 0\nRload ld 0")).has_load_sense);
}

struct BadCase {
  const char* why;
  std::string text;
  std::vector<std::string> expected;  // each must appear in the problems
};

TEST(NetlistConvention, NamesEachDepartureAndItsLine) {
  const BadCase cases[] = {
      {"empty", "", {"the netlist is empty"}},
      {"no leg 1", replaced("Vleg1 leg1 rail external\n", ""), {"no leg source Vleg1"}},
      {"no leg 2", replaced("Vleg2 0 rail external\n", ""), {"no leg source Vleg2"}},
      {"no inductor", replaced("Lf x vo 1m", "L1 x vo 1m"), {"no inductor Lf"}},
      {"no output node",
       replaced("Lf x vo 1m\nCf vo 0 20u\nRload vo 0", "Lf x out 1m\nCf out 0 20u\nRload out 0"),
       {"no node vo"}},
      {"a value beside external",
       replaced("Vleg1 leg1 rail external", "Vleg1 leg1 rail dc 0 external"),
       {"line 2 \"Vleg1 leg1 rail dc 0 external\"", "nothing more"}},
      {"a leg that is not external", replaced("Vleg2 0 rail external", "Vleg2 0 rail 400"), {"line 3", "nothing more"}},
      {"another external source",
       replaced("Rload vo 0 48.4", "Iextra vo 0 external"),
       {"line 7 \"Iextra vo 0 external\"", "cannot be external"}},
      {"own transient", replaced(".end", ".tran 1u 10m\n.end"), {"line 8 \".tran 1u 10m\"", "analysis"}},
      {"own operating point", replaced(".end", ".OP\n.end"), {"line 8 \".OP\""}},
      {"own control block",
       replaced(".end", ".control\nrun\nplot v(vo)\n.endc\n.end"),
       {"line 8 \".control\"", ".control block is not allowed"}},
      {"control block left open", replaced(".end", ".control\nrun\n"), {".control block has no .endc"}},
      {"leg defined twice",
       replaced("Vleg2 0 rail external", "Vleg1 0 rail external"),
       {"line 3", "already defined on line 2", "no leg source Vleg2"}},
      {"leg only inside a subcircuit",
       replaced("Vleg1 leg1 rail external", ".subckt s a b\nVleg1 a b external\n.ends"),
       {"no leg source Vleg1"}},
      {"leg written as the title",
       "Vleg1 leg1 rail external\nVleg2 0 rail external\nLf leg1 vo 1m\nCf vo 0 1u\n",
       {"no leg source Vleg1", "line 1 is the netlist's title"}},
      {"elements after .end are not read", replaced("Lf x vo 1m\n", "") + "Lf x vo 1m\n", {"no inductor Lf"}},
      // Control blocks in the forms ngspice also reads as one.
      {".controls", replaced(".end", ".controls\nshell touch x\n.endc\n.end"), {"line 8 \".controls\"", "not allowed"}},
      {".control_x", replaced(".end", ".control_x\n.endc\n.end"), {"line 8", "not allowed"}},
      {".control(x)", replaced(".end", ".CONTROL(x)\n.endc\n.end"), {"line 8", "not allowed"}},
      {"vertical tab before .control", replaced(".end", "\v.control\n.endc\n.end"), {"line 8", "not allowed"}},
      {"form feed before .control", replaced(".end", "\f .control\n.endc\n.end"), {"line 8", "not allowed"}},
      {"text after .end",
       replaced(".end", ".end;x\n.control\nshell touch x\n.endc\n.end"),
       {"line 8 \".end\": .end stands alone", "line 9 \".control\"", "not allowed"}},
      {"a word after .end", replaced(".end", ".END now\n.control\n.endc"), {".end stands alone", "line 9"}},
      {"a script for a title",
       "*ng_script\n" + kGood.substr(kGood.find('\n') + 1),
       {"line 1", "cannot start a script"}},
      {"a control character", replaced("Cf vo 0 20u", "Cf vo 0\x01 20u"), {"line 6 holds the control character 0x01"}},
  };
  for (const BadCase& c : cases) {
    const NetlistCheck check = check_netlist(c.text);
    const std::string problems = joined(check.problems);
    EXPECT_FALSE(check.ok()) << c.why;
    // Each expected phrase is looked for separately in the joined text. Further problems do not
    // fail a case, so a change that adds messages passes here as long as the expected ones remain.
    for (const std::string& expected : c.expected) {
      EXPECT_NE(problems.find(expected), std::string::npos) << c.why << ": expected \"" << expected << "\" in\n"
                                                            << problems;
    }
  }
}

// Case and surrounding white space do not matter, vertical tab, form feed and carriage return
// included, but anything else on the line does. The distinction decides how far a netlist is
// checked: in the cases above, a .control block after ".end;x" is still found and refused.
TEST(NetlistConvention, OnlyDotEndAloneEndsTheNetlist) {
  for (const char* line : {".end", ".END", "  .end\t\r", "\v.end\f"}) EXPECT_TRUE(ends_netlist(line)) << line;
  for (const char* line : {".end;x", ".end x", ".ends", ".endc", "end", "* .end"})
    EXPECT_FALSE(ends_netlist(line)) << line;
}

TEST(NetlistConvention, LogicalLinesJoinContinuationsAndStopAtEnd) {
  const std::vector<NetlistLine> lines =
      logical_lines("title line\n* comment\nR1 a\n+ b 1k ; ohms\n\n.end\nR2 c d 1\n");
  // The count is asserted, not just expected, because the checks below index both lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].number, 1);
  EXPECT_EQ(lines[0].text, "title line");
  EXPECT_EQ(lines[1].number, 3);
  EXPECT_EQ(lines[1].text, "R1 a b 1k");
}

}  // namespace
}  // namespace quorvane::ngspice
