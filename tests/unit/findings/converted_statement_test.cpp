// Which statements carry the power nodes already: a table of statements and
// their answers, and the property the batch modes rest on, that what the
// conversion writes for a statement counts as converted.

#include "findings/converted_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "convert/primitive.h"
#include "convert/subcircuit_call.h"
#include "convert/subcircuit_definition.h"
#include "engine/statement_kind.h"

namespace railfix {
namespace {

constexpr bool kLibrary = true;
constexpr bool kCircuit = false;

// The check as the conversion asks it, with the kind it finds.
PowerNodeCheck checkWithItsKind(const StatementBuffer& statement, bool libraryMode) {
  return checkPowerNodes(statement, statementKind(statement.rest()), libraryMode);
}

struct Case {
  bool library;
  const char* statement;
  PowerNodes nodes;
};

TEST(CheckPowerNodes, ReadsEachStatementAsItsConverterWill) {
  const Case cases[] = {
      // Primitives, in either mode: the pair right after type and parameters.
      {kCircuit, "U1 AND(2) A B Y D0 IO\n", PowerNodes::Missing},
      {kCircuit, "U1 and(2) $G_DPWR $G_DGND\n+\tA B  Y\n+\tD0 IO\n", PowerNodes::Present},
      {kCircuit, "u1 and(2) $g_dpwr $g_dgnd a b y d0 io\n", PowerNodes::Present},
      {kLibrary, "U1 AND(2) DPWR DGND A B Y D0 IO\n", PowerNodes::Present},
      {kCircuit, "U1 AND(2) dpwr dgnd A B Y D0 IO\n", PowerNodes::Present},
      {kCircuit, "U2 BUF $G_DPWR $G_DGND A Y D0 IO\n", PowerNodes::Present},  // no parameter
      {kCircuit, "U2 BUF A $G_DPWR $G_DGND Y D0 IO\n", PowerNodes::Missing},  // a pin first
      {kCircuit, "U5 ROM(4,8) $G_DPWR $G_DGND A\n", PowerNodes::Present},     // two parameters
      {kCircuit, "U5 ROM(4) $G_DPWR $G_DGND A\n", PowerNodes::Missing},       // $G_DPWR is the second
      {kCircuit, "U7 PLAND(4,2) $G_DPWR $G_DGND A\n", PowerNodes::Present},
      // The parentheses the conversion writes for a type or parameters the
      // statement lacked, which read back as no token at all.
      {kCircuit, "U1 () $G_DPWR $G_DGND\n+\t\n+\t  \n", PowerNodes::Present},  // "U1" alone
      {kLibrary, "U1 () DPWR DGND\n+\t\n", PowerNodes::Present},
      {kCircuit, "U2 nand() $G_DPWR $G_DGND\n+\t\n", PowerNodes::Present},    // "U2 NAND"
      {kCircuit, "U5 rom(4,) $G_DPWR $G_DGND\n+\tA\n", PowerNodes::Present},  // "U5 ROM(4) A"
      {kCircuit, "U5 rom(,) $G_DPWR $G_DGND\n", PowerNodes::Present},
      {kCircuit, "U1 $G_DPWR $G_DGND A\n", PowerNodes::Missing},             // a type of that name
      {kCircuit, "U5 rom(4) $G_DPWR $G_DGND A\n", PowerNodes::Missing},      // one parameter short
      {kCircuit, "U2 nand( ) $G_DPWR $G_DGND\n", PowerNodes::Missing},       // not as written
      {kCircuit, "U1 AND(2) $G_DPWR DGND A B Y\n", PowerNodes::Missing},     // not a pair
      {kCircuit, "U1 AND(2) $G_DGND $G_DPWR A B Y\n", PowerNodes::Missing},  // the wrong order
      {kCircuit, "U1 AND(2) $G_DPWR\n", PowerNodes::Missing},
      {kCircuit, "U1 \"AND\n", PowerNodes::NotGiven},  // never closed: the conversion ends there
      // A comment in the type's or a parameter's place holds the pair the
      // conversion wrote after it.
      {kCircuit, "U1 and(;c) $G_DPWR $G_DGND\n+\t2\n+\tA B Y D0 IO\n", PowerNodes::Present},
      {kCircuit, "U1 aoi(;c,2) $G_DPWR $G_DGND\n+\t2 A B Y D0 IO\n", PowerNodes::Present},
      {kLibrary, "U1 ;c(AND) dpwr dgnd\n+\t2 A B Y D0 IO\n", PowerNodes::Present},
      {kCircuit, "U1 and(;c $G_DPWR) A B Y D0 IO\n", PowerNodes::Missing},
      {kCircuit, "U1 and(2) A ;c $G_DPWR $G_DGND\n+ B Y D0 IO\n", PowerNodes::Missing},  // a pin's place
      // Calls, in a library only: the pair right before the subcircuit name.
      {kLibrary, "X1 A B Y SUB2\n", PowerNodes::Missing},
      {kLibrary, "X1  A B Y  $G_DPWR $G_DGND  SUB2\n", PowerNodes::Present},
      {kLibrary, "X1 A B Y DPWR DGND SUB2 ;note\n", PowerNodes::Present},  // one comment stepped over
      // A comment taken as the name, as the conversion writes it.
      {kLibrary, "X5  A B SUB  $G_DPWR $G_DGND  ;c1\n", PowerNodes::Present},
      {kLibrary, "X1 A DPWR DGND SUB ;c1\n+ ;c2\n", PowerNodes::Missing},  // ;c1 is the name
      {kLibrary, "X1 A DPWR DGND SUB\n+\tparams: W=1\n", PowerNodes::Present},
      {kLibrary, "X1 A SUB TEXT: P=DPWR Q=DGND\n", PowerNodes::Missing},
      {kLibrary, "X1 DPWR DGND SUB\n", PowerNodes::Present},
      {kLibrary, "X1 $G_DPWR $G_DGND\n", PowerNodes::Missing},  // the pair would hold the instance name
      // A comment among the nodes holds the pair and the name after it.
      {kLibrary, "X1  A ;c B  $G_DPWR $G_DGND  SUB\n", PowerNodes::Present},
      {kLibrary, "X1  A B ;c  dpwr dgnd  SUB\n+\tparams: W=1\n", PowerNodes::Present},
      {kLibrary, "X1  A ;c B $G_DPWR $G_DGND SUB\n", PowerNodes::Missing},  // not as the conversion writes it
      {kLibrary, "X1  A ;c B  $G_DPWR $G_DGND  \n", PowerNodes::Missing},
      {kCircuit, "X1 A B SUB\n", PowerNodes::NotGiven},
      {kCircuit, "X1 A $G_DPWR $G_DGND SUB\n", PowerNodes::NotGiven},
      // Headers, in a library only: DPWR and DGND among the pins or the optional pins.
      {kLibrary, ".SUBCKT SUB2 A B Y\n", PowerNodes::Missing},
      {kLibrary, ".subckt SUB2  A B Y DPWR DGND\n", PowerNodes::Present},
      {kLibrary, ".subckt 74LS00  A B Y\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n", PowerNodes::Present},
      {kLibrary, ".subckt U  A\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n+\tparams: T=1\n",
       PowerNodes::Present},
      {kLibrary, ".SUBCKT S A DPWR OPTIONAL: DGND=$G_DGND\n", PowerNodes::Present},
      {kLibrary, ".SUBCKT S A DPWR\n", PowerNodes::Missing},
      {kLibrary, ".SUBCKT S A PARAMS: DPWR=1 DGND=2\n", PowerNodes::Missing},  // parameters, not pins
      {kLibrary, ".subckt S  A\n+\ttext: F=X DPWR DGND\n+\tparams: W=1\n", PowerNodes::Present},
      {kLibrary, ".subckt S  A\n+\toptional: X=Y DPWR DGND\n", PowerNodes::Present},
      {kLibrary, ".SUBCKT S A PARAMS: W=1 TEXT: DPWR=1 DGND=2\n", PowerNodes::Present},
      {kLibrary, ".SUBCKT S A PARAMS: W=1 OPTIONAL: DPWR=1\n", PowerNodes::Missing},
      {kCircuit, ".SUBCKT S A DPWR DGND\n", PowerNodes::NotGiven},
      // A comment that ends the pins holds the pins the conversion wrote after it.
      {kLibrary, ".subckt SUB  A ;NOTE DPWR DGND\n", PowerNodes::Present},
      {kLibrary, ".subckt SUB  A ;note b dpwr dgnd\n+\tparams: X=1\n", PowerNodes::Present},
      {kLibrary, ".subckt SUB  A\n+\ttext: T=1 ;NOTE DPWR DGND\n", PowerNodes::Present},
      {kLibrary, ".SUBCKT SUB A ;NOTE DPWR DGND\n+ B\n", PowerNodes::Missing},  // more pins follow
      {kLibrary, ".SUBCKT SUB A ;NOTE DPWR  DGND\n", PowerNodes::Missing},
      {kLibrary, ".SUBCKT SUB A PARAMS: X=1 ;NOTE DPWR DGND\n+ Y\n", PowerNodes::Missing},
      // The conversion's text wherever markers of unexpected syntax have
      // put it for the header's states.
      {kLibrary,
       ".subckt S  A\n+\ttext(Expecting \":\"): =PARAMS Q\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n",
       PowerNodes::Present},
      {kLibrary, ".subckt S  A\n+\ttext(Expecting \":\"): =PARAMS Q DPWR DGND\n", PowerNodes::Present},
      // Nothing else gets power nodes.
      {kLibrary, "N1 IN DGND DPWR DIN FILE=x\n", PowerNodes::NotGiven},
      {kLibrary, "O1 OUT DGND DOUT FILE=x\n", PowerNodes::NotGiven},
      {kLibrary, ".MODEL D0 UGATE\n", PowerNodes::NotGiven},
      {kLibrary, "R1 DPWR DGND 1k\n", PowerNodes::NotGiven},
      {kLibrary, "* U1 AND(2) $G_DPWR $G_DGND\n", PowerNodes::NotGiven},
      {kLibrary, "", PowerNodes::NotGiven},
  };
  for (const Case& c : cases) {
    const StatementBuffer statement(c.statement);
    EXPECT_EQ(checkWithItsKind(statement, c.library).nodes, c.nodes) << c.statement;
  }
}

TEST(CheckPowerNodes, NamesTheStatementAndLeavesItsCursorAlone) {
  struct Named {
    const char* statement;
    PoweredKind kind;
    const char* name;
  } cases[] = {
      {"U1 AND(2) A B Y D0 IO\n", PoweredKind::Primitive, "U1"},
      {"X7 A B SUB\n", PoweredKind::Call, "X7"},
      {".SUBCKT Sub2 A\n", PoweredKind::SubcircuitHeader, "Sub2"},
  };
  for (const Named& c : cases) {
    StatementBuffer statement(c.statement);
    const PowerNodeCheck check = checkWithItsKind(statement, kLibrary);
    EXPECT_EQ(check.kind, c.kind) << c.statement;
    EXPECT_EQ(check.name, c.name) << c.statement;
    EXPECT_EQ(statement.rest(), c.statement);
    EXPECT_EQ(statement.nextToken(),
              std::string_view(c.statement).substr(0, std::string_view(c.statement).find(' ')));
  }
}

// A circuit's call as only the conversion writes it, where a comment stood
// among its tokens, is told from one written by hand: the file it stands in
// is the conversion's output, though read again it lays out otherwise.
TEST(CheckPowerNodes, KnowsTheCallsOfACircuitThatOnlyTheConversionWrites) {
  const std::pair<const char*, bool> cases[] = {
      {"X5  A  B SUB  ;c1\n", true},   // the comment taken as the name
      {"X5  A ;c  SUB\n", true},       // the name after a comment among the nodes
      {"X1  A B  MYSUB\n", false},     // no comment
      {"X1 A B MYSUB ;comment\n", false},
      {"X1 A B MYSUB  ;comment\n", false},  // not laid out by the conversion
      {"X5  A   ;c1\n", false},
      {"X5  A ;see  page \n", false},
  };
  for (const auto& [text, written] : cases) {
    const StatementBuffer statement(text);
    EXPECT_EQ(checkWithItsKind(statement, kCircuit).writtenForm, written) << text;
    EXPECT_FALSE(checkWithItsKind(statement, kLibrary).writtenForm) << text;
  }
}

// A model as only the conversion writes it, its parameters' tokens run
// together so that they read back otherwise, in either kind of file; laid out
// by hand, or reading back as it stands, it is none.
TEST(CheckPowerNodes, KnowsTheModelsThatOnlyTheConversionWrites) {
  const std::pair<const char*, bool> cases[] = {
      {".model Q3 npn (\n+\tAB=\t1\n+\t)\n", true},
      {".model R2 res (\n+\tr=1\tdev5%tc1\n+\t=0tc2\t=0\n+\t)\n", true},
      {".MODEL Q3 NPN (A B=1)\n", false},
      {".model Q3 npn (\n+\tAB=1\n+\t)\n", false},
      {".model Q3 npn (\n+\tAB= 1\n+\t)\n", false},
  };
  for (const auto& [text, written] : cases) {
    for (const bool library : {kCircuit, kLibrary}) {
      const PowerNodeCheck check = checkWithItsKind(StatementBuffer(text), library);
      EXPECT_EQ(check.writtenForm, written) << text;
      EXPECT_EQ(check.nodes, PowerNodes::NotGiven) << text;
    }
  }
}

// What the conversion writes for a statement that gets power nodes must
// count as converted, or a batch run would convert its own output again.
std::string converted(Converter converter, const std::string& statement, ConversionState& state) {
  std::string written;
  StringWriter writer(written);
  OutputSink out(writer);
  StatementBuffer in(statement);
  ConverterContext context(state);
  converter(in, context, out);
  out.flush();
  return written;
}

TEST(CheckPowerNodes, TheConversionsOwnOutputCountsAsConverted) {
  struct Conversion {
    bool library;
    bool inSubcircuit;
    bool called;  // SUB was called earlier in the section
    Converter converter;
    const char* statement;
  } cases[] = {
      {kCircuit, false, false, convertPrimitive, "U1 AND(2) A B Y D0 IO\n"},
      {kLibrary, true, false, convertPrimitive, "U1 NAND(3) A B C Y D0 IO\n"},
      {kCircuit, false, false, convertPrimitive, "U2 BUF A Y D0 IO\n"},
      {kCircuit, false, false, convertPrimitive, "U5 ROM(4,8) C A0 A1 A2 A3 D0 D1 D2 D3 D4 D5 D6 D7 T IO\n"},
      {kLibrary, false, false, convertPrimitive, "U6 STIM(1,1) OUT IO 0ns 0 10ns 1\n"},
      {kLibrary, false, false, convertSubcircuitCall, "X1 A B Y SUB\n"},
      {kLibrary, true, false, convertSubcircuitCall, "X1 A B Y SUB PARAMS: W=1\n"},
      {kLibrary, false, false, convertSubcircuitCall, "X1 A SUB ;note\n"},
      {kLibrary, false, false, convertSubcircuitCall,
       "X1 N01 N02 N03 N04 N05 N06 N07 N08 N09 N10 N11 N12 N13 N14 N15 SUB\n"},  // the pair wraps
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A B Y\n"},
      {kLibrary, false, false, convertSubcircuitHeader, ".SUBCKT SUB A B Y\n"},
      {kLibrary, false, false, convertSubcircuitHeader, ".SUBCKT SUB A B TEXT: F=x PARAMS: W=1\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A B OPTIONAL: X=Y\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A B TEXT: F=x PARAMS: W=1\n"},
      // A comment before the place of the power nodes: they go into it.
      {kCircuit, false, false, convertPrimitive, "U1 AND ;c\n+ (2) A B Y D0 IO\n"},
      {kCircuit, false, false, convertPrimitive, "U1 ;c\n+ AND(2) A B Y D0 IO\n"},
      {kLibrary, true, false, convertPrimitive, "U1 AOI(2 ;c\n+ ,2) A B Y D0 IO\n"},
      {kLibrary, false, false, convertSubcircuitCall, "X1 A ;c\n+ B SUB\n"},
      {kLibrary, true, false, convertSubcircuitCall, "X1 A B ;c\n+ SUB PARAMS: W=1\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A ;note\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A ;note\n+ B\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A ;note\n+ PARAMS: W=1\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A TEXT: F=x ;note\n"},
      {kLibrary, false, false, convertSubcircuitHeader, ".SUBCKT SUB A ;note\n"},
      // A type or parameters the statement lacks: parentheses that read
      // back as nothing.
      {kCircuit, false, false, convertPrimitive, "U1\n"},
      {kLibrary, true, false, convertPrimitive, "U1\n"},
      {kCircuit, false, false, convertPrimitive, "U2 NAND\n"},
      {kCircuit, false, false, convertPrimitive, "U5 ROM(4) A\n"},
      {kCircuit, false, false, convertPrimitive, "U5 ROM\n"},
      {kCircuit, false, false, convertPrimitive, "U3 X(2 ( A\n"},
      // A comment the call takes as its name.
      {kLibrary, false, false, convertSubcircuitCall, "X5 A B SUB ;c1\n+ ;c2\n"},
      // Markers of unexpected syntax in the header.
      {kLibrary, false, false, convertSubcircuitHeader, ".SUBCKT SUB A TEXT ;c\n+ : PARAMS X W Q\n"},
      {kLibrary, false, true, convertSubcircuitHeader, ".SUBCKT SUB A TEXT ;c\n+ : PARAMS X W Q\n"},
  };
  for (const Conversion& c : cases) {
    ConversionState state;
    state.libraryMode = c.library;
    state.inSubcircuit = c.inSubcircuit;
    if (c.called) state.registry.registerSubcircuitName("SUB");
    const StatementBuffer before(c.statement);
    ASSERT_EQ(checkWithItsKind(before, c.library).nodes, PowerNodes::Missing) << c.statement;
    const std::string after = converted(c.converter, c.statement, state);
    EXPECT_EQ(checkWithItsKind(StatementBuffer(after), c.library).nodes, PowerNodes::Present) << after;
  }
}

}  // namespace
}  // namespace railfix
