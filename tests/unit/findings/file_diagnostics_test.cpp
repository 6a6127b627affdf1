// What one conversion run finds about a file, heard through the observer
// while the file is converted, and the FILE:LINE: lines made of it. The
// converted bytes must be the same whether anybody listens or not.

#include "findings/file_diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_loop.h"
#include "findings/diagnostic_report.h"

namespace railfix {
namespace {

std::string convertQuietly(const std::string& netlist, bool library) {
  StringSource source(netlist);
  StatementReader reader(source);
  std::string output;
  StringWriter writer(output);
  OutputSink out(writer);
  ConversionState state;
  state.libraryMode = library;
  convertNetlist(reader, state, out);
  EXPECT_TRUE(out.flush());
  return output;
}

// Converts netlist with diagnostics listening, through a sink of the given
// size (a small one hands its bytes on many times); the output must be
// byte for byte the quiet one.
std::string convertObserved(const std::string& netlist, bool library, FileDiagnostics& diagnostics,
                            std::size_t sinkCapacity = 1 << 16) {
  StringSource source(netlist);
  StatementReader reader(source);
  std::string output;
  StringWriter destination(output);
  ConversionObserver observer(destination, reader, &diagnostics);
  OutputSink out(observer.writer(), sinkCapacity);
  observer.observe(out);
  ConversionState state;
  state.libraryMode = library;
  convertNetlist(reader, state, out, &observer);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(output, convertQuietly(netlist, library));
  return output;
}

std::vector<std::string> linesOf(const FileDiagnostics& diagnostics, LineSense sense) {
  std::vector<std::string> lines;
  for (const DiagnosticLine& line : diagnosticLines(diagnostics, sense)) {
    lines.push_back(std::to_string(line.line) + ": " + line.message);
  }
  return lines;
}

// The report's lines on fileName, as the batch modes write them.
std::string reportOf(std::string_view fileName, const FileDiagnostics& diagnostics, LineSense sense) {
  std::string report;
  for (const DiagnosticLine& line : diagnosticLines(diagnostics, sense)) report += diagnosticText(fileName, line);
  return report;
}

const std::string kCommentWarning = "warning: converted text behind a comment on this line; the simulator ignores it";

TEST(FileDiagnostics, FindsConvertedTextBehindACommentWithBothLines) {
  const std::string library =
      "Library title\n"                // 1
      "X1 A B SUB\n"                   // 2
      ".SUBCKT SUB A ;note\n"          // 3: the pins go into the comment
      "U1 AND(2) A B Y D IO ;c\n"      // 4: and so does the field of line 5
      "+ IO_LEVEL=1\n"                 // 5
      ".ENDS\n"                        // 6
      ".SUBCKT OTHER A ;note\n"        // 7: its optional pins stand on a line of their own
      ".ENDS\n"                        // 8
      "X2 A ;c\n"                      // 9: a node behind the comment
      "+ B OTHER\n";                   // 10
  const std::string converted =
      "Library title\n"
      "X1  A B  $G_DPWR $G_DGND  SUB\n"
      ".subckt SUB  A ;NOTE DPWR DGND\n"
      "U1 and(2) DPWR DGND\n"
      "+\tA B   Y \n"
      "+\tD IO  ;cIO_LEVEL=1 \n"
      ".ends\n"
      "\n"
      ".subckt OTHER  A ;NOTE\n"
      "+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n"
      ".ends\n"
      "\n"
      "X2  A ;c B  $G_DPWR $G_DGND  OTHER\n";
  for (const std::size_t capacity : {std::size_t{1} << 16, std::size_t{8}}) {
    FileDiagnostics diagnostics;
    EXPECT_EQ(convertObserved(library, true, diagnostics, capacity), converted);
    EXPECT_EQ(linesOf(diagnostics, LineSense::Output),
              (std::vector<std::string>{"3: " + kCommentWarning, "6: " + kCommentWarning, "13: " + kCommentWarning}));
    EXPECT_EQ(linesOf(diagnostics, LineSense::Input),
              (std::vector<std::string>{"3: " + kCommentWarning, "4: " + kCommentWarning, "9: " + kCommentWarning}));
  }
  // In a circuit file the header gets no pins, and nothing follows its comment.
  FileDiagnostics circuit;
  convertObserved(library, false, circuit);
  EXPECT_EQ(linesOf(circuit, LineSense::Input),
            (std::vector<std::string>{"4: " + kCommentWarning, "9: " + kCommentWarning}));
}

TEST(FileDiagnostics, ListsInterfacesMarkersAndAFirstLineThatIsNoTitle) {
  const std::string library =
      ".subckt FIRST A\n"                            // 1: copied as the title
      "U1 BUF A Y D0 IO\n"                           // 2
      ".ENDS\n"                                      // 3
      ".SUBCKT AtoD_STD A D DPWR DGND PARAMS X=1\n"  // 4: a marker on its params line
      "O1 A DGND DO74 DGTLNET=D IO_STD\n"            // 5
      ".ENDS\n"                                      // 6
      ".SUBCKT BRIDGE A D\n"                         // 7
      "N1 D DGND DPWR DIN74 DGTLNET D IO_STD\n"      // 8: a marker
      ".ENDS\n";                                     // 9
  FileDiagnostics diagnostics;
  const std::string output = convertObserved(library, true, diagnostics);
  ASSERT_EQ(output,
            ".subckt FIRST A\n"
            "U1 buf $G_DPWR $G_DGND\n"
            "+\tA   Y \n"
            "+\tD0 IO \n"
            ".ends\n"
            "\n"
            ".subckt AtoD_STD  A D DPWR DGND\n"
            "+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n"
            "+\tparams(Expecting \":\"): =(Expecting \"=\")=\n"
            "O1  A DGND DO74 DGTLNET=D IO_STD\n"
            ".ends\n"
            "\n"
            ".subckt BRIDGE  A D\n"
            "+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n"
            "N1  D DGND DPWR DIN74 DGTLNET<Expecting \"=\">DIO_STD \n"
            ".ends\n"
            "\n");
  const std::string firstLine =
      "warning: the first line is a .SUBCKT statement, copied as the title and not converted, so its primitives "
      "get the global power nodes; put a title line above it";
  const std::string byName =
      "warning: interface subcircuit AtoD_STD takes new parameters since 4.05 that railfix does not add; add them "
      "by hand";
  const std::string byDevice =
      "warning: interface subcircuit BRIDGE (it holds digital input or output devices) takes new parameters since "
      "4.05 that railfix does not add; add them by hand";
  EXPECT_EQ(linesOf(diagnostics, LineSense::Output),
            (std::vector<std::string>{"1: " + firstLine, "7: " + byName, "9: (Expecting \":\")",
                                      "9: (Expecting \"=\")", "13: " + byDevice, "15: <Expecting \"=\">"}));
  EXPECT_EQ(linesOf(diagnostics, LineSense::Input),
            (std::vector<std::string>{"1: " + firstLine, "4: " + byName, "4: (Expecting \":\")",
                                      "4: (Expecting \"=\")", "7: " + byDevice, "8: <Expecting \"=\">"}));
  EXPECT_TRUE(diagnostics.needsAttention());

  const std::string report = reportOf("lib/bridges.lib", diagnostics, LineSense::Input);
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), "lib/bridges.lib:1: " + firstLine + "\n");

  // A .MODEL as the first line is named as such; in a circuit file neither is.
  FileDiagnostics model;
  convertObserved("  .model D0 UGATE\nU1 BUF A Y D0 IO\n", true, model);
  EXPECT_EQ(model.firstLine(), FileDiagnostics::FirstLine::Model);
  FileDiagnostics circuit;
  convertObserved(library, false, circuit);
  EXPECT_EQ(circuit.firstLine(), FileDiagnostics::FirstLine::Title);
  EXPECT_EQ(circuit.interfaceSubcircuits().size(), 2u);
}

TEST(FileDiagnostics, TellsOldMacintoshLineEndsOnlyForCarriageReturnsWithoutAnyLineFeed) {
  struct Case {
    std::string netlist;
    bool oldMac;
  } cases[] = {
      {"Title\rU1 AND(2) A B Y D0 IO\r.END\r", true},
      {"Title\rU1 AND(2) A B Y D0 IO", true},
      {"Title\rU1 AND(2) A B Y D0 IO\r\n", false},  // a line feed at the very end: not old Macintosh
      {"Title a\rb\n", false},                      // one line, a stray carriage return
      {"\nTitle\rU1 AND(2) A B Y D0 IO\r", false},  // a blank line first
      {"Title\r\nU1 AND(2) A B Y D0 IO\r\n", false},  // CR LF
      {"Title\rstray\nU1 AND(2) A B Y D0 IO\n", false},
      {"Title only\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    for (const bool library : {false, true}) {
      FileDiagnostics diagnostics;
      convertObserved(c.netlist, library, diagnostics);
      EXPECT_EQ(diagnostics.oldMacLineEnds(), c.oldMac) << c.netlist;
      EXPECT_EQ(diagnostics.needsAttention(), c.oldMac) << c.netlist;
    }
  }
  FileDiagnostics diagnostics;
  convertObserved("Title\rU1\r", false, diagnostics);
  EXPECT_EQ(linesOf(diagnostics, LineSense::Input),
            (std::vector<std::string>{"1: warning: carriage returns but no line feeds (old Macintosh line ends): the "
                                      "whole file is one title line and nothing is converted; change its line ends to "
                                      "line feeds first"}));
}

TEST(FileDiagnostics, TalliesTheStatementsAndFindsItsOwnOutputConverted) {
  const std::string library =
      "Library\n"
      ".SUBCKT OLD A Y\n"            // 2: to convert
      "U1 BUF A Y D0 IO\n"           // 3: to convert
      ".ENDS\n"
      ".subckt NEW  A Y DPWR DGND\n" // 5: converted
      "U2 buf DPWR DGND A Y D0 IO\n" // 6: converted
      "N1 D DGND DPWR DIN74 DGTLNET=D IO_STD\n"
      ".ends\n"
      "X1 A Y NEW\n";                // 9: to convert
  FileDiagnostics diagnostics;
  const std::string once = convertObserved(library, true, diagnostics);
  const ConversionTally& tally = diagnostics.tally();
  EXPECT_EQ(tally.powered, 5);
  EXPECT_EQ(tally.converted, 2);
  EXPECT_EQ(tally.firstToConvert.inputLine, 2);
  EXPECT_EQ(tally.firstToConvert.name, "OLD");
  EXPECT_EQ(tally.firstConverted.inputLine, 5);
  EXPECT_EQ(tally.firstConverted.kind, PoweredKind::SubcircuitHeader);
  EXPECT_EQ(classifyFile(tally, once != library), FileClass::PartlyConverted);

  // Converting the output again would only add the nodes a second time.
  FileDiagnostics again;
  convertObserved(once, true, again);
  EXPECT_EQ(again.tally().powered, 5);
  EXPECT_EQ(classifyFile(again.tally(), true), FileClass::Converted);

  // A circuit file without primitives: calls and headers get no nodes there.
  FileDiagnostics layout;
  const std::string circuit = "Circuit\nX1  A B  SUB\n.SUBCKT SUB A B\n.ENDS\n";
  const std::string converted = convertObserved(circuit, false, layout);
  EXPECT_EQ(layout.tally().powered, 0);
  EXPECT_EQ(classifyFile(layout.tally(), converted != circuit), FileClass::LayoutOnly);
}

TEST(FileDiagnostics, KeepsAsManyAsAskedAndCountsTheRest) {
  std::string netlist = "Title\n";
  for (int i = 0; i < 5; ++i) netlist += "N1 D 0 1 DIN FILE x\nU1 BUF A Y D IO ;c\n+ IO_LEVEL=1\n";
  FileDiagnostics diagnostics(2);
  convertObserved(netlist, false, diagnostics);
  EXPECT_EQ(diagnostics.markers().count(), 5);
  EXPECT_EQ(diagnostics.markers().first().size(), 2u);
  EXPECT_EQ(diagnostics.commentWarningCount(), 5);
  EXPECT_EQ(diagnostics.commentWarnings().size(), 2u);
  const std::vector<DiagnosticLine> lines = diagnosticLines(diagnostics, LineSense::Input);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].line, 0);
  EXPECT_EQ(lines[4].message, "3 more markers");
  EXPECT_EQ(lines[5].message, "3 more lines with converted text behind a comment not listed");
  const std::string report = reportOf("a.cir", diagnostics, LineSense::Input);
  EXPECT_NE(report.find("\na.cir: 3 more markers\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace railfix
