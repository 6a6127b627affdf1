// The interface subcircuits of a netlist, fed statement by statement.

#include "findings/interface_subcircuits.h"

#include <gtest/gtest.h>

#include "engine/conversion_loop.h"

#include <string>
#include <vector>

namespace railfix {
namespace {

using Sign = InterfaceSubcircuit::Sign;

// Each statement on its own input line, from line 2 (line 1 is the title,
// which is not fed); its output line is ten times that.
std::vector<InterfaceSubcircuit> find(const std::vector<std::string>& statements) {
  InterfaceSubcircuitFinder finder;
  long line = 2;
  for (const std::string& text : statements) {
    finder.statement(StatementBuffer(text), statementKind(text), line, 10 * line);
    ++line;
  }
  return finder.found();
}

struct Expected {
  std::string name;
  long inputLine;
  Sign sign;
};

void expectFound(const std::vector<InterfaceSubcircuit>& found, const std::vector<Expected>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].inputLine, expected[i].inputLine) << found[i].name;
    EXPECT_EQ(found[i].outputLine, 10 * expected[i].inputLine) << found[i].name;
    EXPECT_EQ(found[i].sign, expected[i].sign) << found[i].name;
  }
}

TEST(InterfaceSubcircuitFinder, RecognisesByNameAndByDigitalDevicesInTheBody) {
  const std::vector<std::string> netlist = {
      ".SUBCKT AtoD_STD A D DPWR DGND\n",           // 2: by name
      "O1 A DGND DO74 DGTLNET=D IO_STD\n",          // 3: the same one, once
      ".ENDS\n",                                    // 4
      ".SUBCKT BRIDGE A D\n",                       // 5: by its device
      "R1 A 0 1k\n",                                // 6
      "N1 D DGND DPWR DIN74 DGTLNET=D IO_STD\n",    // 7
      "o2 A DGND DO74 DGTLNET=D IO_STD\n",          // 8: once
      ".ends BRIDGE\n",                             // 9
      ".subckt dtoa_x A D\n",                       // 10: by name, any case
      ".ends\n",                                    // 11
      ".SUBCKT PLAIN A Y\n",                        // 12: not one
      "U1 BUF A Y D0 IO\n",                         // 13
      ".ENDS\n",                                    // 14
      "N2 D DGND DPWR DIN74 DGTLNET=D IO_STD\n",    // 15: outside any body
      ".SUBCKT ATO A\n",                            // 16: too short a name
      ".SUBCKT OPEN A\n",                           // 17: the next header ends ATO's body
      "O3 A DGND DO74 DGTLNET=D IO_STD\n",          // 18: in OPEN
      ".SUBCKT SHUT A\n",                           // 19
      ".END\n",                                     // 20: ends SHUT's body
      "N3 D DGND DPWR DIN74 DGTLNET=D IO_STD\n",    // 21
  };
  expectFound(find(netlist), {{"AtoD_STD", 2, Sign::Name},
                              {"BRIDGE", 5, Sign::Device},
                              {"dtoa_x", 10, Sign::Name},
                              {"OPEN", 17, Sign::Device}});
}

TEST(InterfaceSubcircuitFinder, FindsNoneInALibraryWithoutInterfaces) {
  const std::vector<std::string> netlist = {
      ".SUBCKT 74LS00 A B Y\n", "U1 NAND(2) A B Y D0 IO\n", ".ENDS\n", "N1 D 0 1 DIN FILE=x\n",
      ".MODEL DIN74 DINPUT\n",  ".SUBCKT ADC8 A D\n",         ".ENDS\n",
  };
  EXPECT_TRUE(find(netlist).empty());
}

}  // namespace
}  // namespace railfix
