// Each converter run on a statement given as a string: the bytes it writes
// and what it leaves in the conversion state.

#include <gtest/gtest.h>

#include "convert/io_device.h"
#include "convert/model.h"
#include "convert/primitive.h"
#include "convert/subcircuit_call.h"
#include "convert/subcircuit_definition.h"
#include "engine/conversion_loop.h"

namespace railfix {
namespace {

// Runs one converter on one statement. The context is the caller's, so what a statement leaves in
// the state is there for the next call with the same context. The sink buffers its output, so it
// must be flushed before the string is returned.
std::string convert(Converter converter, const std::string& statement, ConverterContext& context) {
  std::string written;
  StringWriter writer(written);
  OutputSink out(writer);
  StatementBuffer in(statement);
  converter(in, context, out);
  out.flush();
  return written;
}

// Keywords match as prefixes in either case, so .subcktX is still a header. The longer .ENDS has
// to win over .END, which is its prefix: .endsx ends a subcircuit, while .endx ends the netlist. A
// word cut short, such as .en, is copied.
TEST(StatementKind, DispatchesOnTheFirstCharacterAndTheDotKeyword) {
  using K = StatementKind;
  const std::pair<const char*, StatementKind> cases[] = {
      {".SUBCKT A", K::SubcircuitHeader}, {".subcktX", K::SubcircuitHeader}, {".model M D", K::Model},
      {".ENDS", K::SubcircuitEnd},        {".endsx", K::SubcircuitEnd},      {".END", K::End},
      {".endx", K::End},                  {".en", K::Copied},                {".SUB", K::Copied},
      {".TRAN 1n", K::Copied},            {"n1", K::DigitalInput},           {"O1", K::DigitalOutput},
      {"u1", K::Primitive},               {"X1", K::SubcircuitCall},         {"R1 1 2", K::Copied},
      {"* comment", K::Copied},           {"", K::Copied},
  };
  for (const auto& [statement, kind] : cases) EXPECT_EQ(statementKind(statement), kind) << statement;
}

// Copied statements have no converter, so a caller must test for null before calling what
// converterOf returns.
TEST(StatementKind, EachKindGoesToTheConverterOfItsStatements) {
  using K = StatementKind;
  const std::pair<StatementKind, Converter> cases[] = {
      {K::Copied, nullptr},
      {K::SubcircuitHeader, convertSubcircuitHeader},
      {K::SubcircuitEnd, convertSubcircuitEnd},
      {K::End, convertEnd},
      {K::Model, convertModel},
      {K::DigitalInput, convertDigitalInput},
      {K::DigitalOutput, convertDigitalOutput},
      {K::Primitive, convertPrimitive},
      {K::SubcircuitCall, convertSubcircuitCall},
  };
  for (const auto& [kind, converter] : cases) EXPECT_EQ(converterOf(kind), converter) << static_cast<int>(kind);
}

// The steps share one state and their order matters. Outside a definition a call gets the global
// supply nodes $G_DPWR and $G_DGND; inside one it gets DPWR and DGND.
TEST(SubcircuitConverters, KeepTheStateThatLaterStatementsDependOn) {
  ConversionState state;
  state.libraryMode = true;
  ConverterContext cx(state);
  EXPECT_EQ(convert(convertSubcircuitCall, "X1 A B Y SUB2\n", cx), "X1  A B Y  $G_DPWR $G_DGND  SUB2\n");
  EXPECT_TRUE(state.registry.isSubcircuitNameUsed("sub2"));
  // The call above has already used this name, so the header lists the supply pins as ordinary
  // ones. The same header at the end of the test gets them as optional pins, because .END has
  // emptied the registry in between.
  EXPECT_EQ(convert(convertSubcircuitHeader, ".SUBCKT sub2 A B Y\n", cx), ".subckt sub2  A B Y DPWR DGND\n");
  EXPECT_TRUE(state.inSubcircuit);
  EXPECT_EQ(convert(convertPrimitive, "U1 INV A Y D IO\n", cx), "U1 inv DPWR DGND\n+\tA   Y \n+\tD IO \n");
  EXPECT_EQ(convert(convertSubcircuitCall, "X2 A Y SUB3\n", cx), "X2  A Y  DPWR DGND  SUB3\n");
  EXPECT_EQ(convert(convertEnd, ".end\n", cx), ".END\n");
  EXPECT_TRUE(state.inSubcircuit);  // .END does not close a definition
  EXPECT_FALSE(state.registry.isSubcircuitNameUsed("SUB2"));
  // Only .ENDS leaves the definition. The text after the name is dropped and a blank line follows.
  EXPECT_EQ(convert(convertSubcircuitEnd, ".ENDS sub2 extra\n", cx), ".ends sub2\n\n");
  EXPECT_FALSE(state.inSubcircuit);
  EXPECT_EQ(convert(convertSubcircuitHeader, ".SUBCKT SUB2 A\n", cx),
            ".subckt SUB2  A\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n");
}

// A missing sign does not stop a conversion: a marker is written in its place and the rest
// follows. An unquoted file name is put in upper case, a quoted one is kept. Model parameters go
// three to a line, and LOT and DEV stay beside the parameter they belong to without opening a new
// column.
TEST(Converters, RewriteTheirStatementInTheNewLayout) {
  ConversionState circuit;
  ConverterContext cx(circuit);
  struct Case {
    Converter converter;
    const char* statement;
    const char* written;
  } cases[] = {
      {convertDigitalInput, "N1 IN 0 1 DIN FILE=in.txt\n", "N1  IN 0 1  DIN FILE=IN.TXT \n"},
      {convertDigitalOutput, "O1 OUT 0 DOUT FILE \"out.txt\"\n", "O1  OUT 0  DOUT FILE<Expecting \"=\">\"out.txt\" \n"},
      {convertModel, ".MODEL M1 DOUTPUT (A=1 B=2 C=3 D=4)", ".model M1 doutput (\n+\tA=1\tB=2\tC=3\n+\tD=4\n+\t)\n"},
      {convertModel, ".model r res (R=1 LOT=10% DEV=5% T=2)", ".model R res (\n+\tR=1 LOT 10% DEV 5%\tT=2\n+\t)\n"},
      {convertModel, ".MODEL E UGATE", ".model E ugate ()\n"},
      {convertSubcircuitCall, "X2 A B SUB Params W=1", "X2  A B  SUB\n+\tparams<Expecting \":\">W =1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.converter, c.statement, cx), c.written) << c.statement;
}

// The call converter's token table serves every call of the run: a short
// call after a long one reads the empty token past its own last one, never a
// token left from the call before.
TEST(SubcircuitCall, ReadsNothingOfTheCallBefore) {
  ConversionState circuit;
  ConverterContext cx(circuit);
  // The long call comes first to fill the table with more tokens than the next two calls have.
  EXPECT_EQ(convert(convertSubcircuitCall, "X1 A B SUB PARAMS: W=1 L=2 H=3", cx),
            "X1  A B  SUB\n+\tparams: W=1 L=2 H=3\n");
  // The statement ends at PARAMS, so the search for the colon looks past its last token. A token
  // left from X1 would show up after the marker. With no nodes given, only the spaces around the
  // empty node list remain.
  EXPECT_EQ(convert(convertSubcircuitCall, "X2 SUB PARAMS", cx), "X2   SUB\n+\tparams<Expecting \":\">\n");
  EXPECT_EQ(convert(convertSubcircuitCall, "X3 A SUB2 TEXT: F", cx), "X3  A  SUB2\n+\ttext: F\n");
}

}  // namespace
}  // namespace railfix
