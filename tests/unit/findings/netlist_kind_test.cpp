// The kind of a netlist: what its name says, what its statements say, heard
// whole or in pieces, the decision with its words, and the claim that a
// netlist whose kind cannot matter converts the same either way, checked on
// every golden case.

#include "findings/netlist_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "engine/conversion_engine.h"
#include "findings/file_diagnostics.h"
#include "findings/kind_of_bytes.h"
#include "findings/not_a_netlist.h"
#include "reader/byte_source.h"

namespace railfix {
namespace {

// Only the last suffix of the last path component counts, so a.lib.bak and models.lib/readme name
// no kind, and neither does lib without a dot. A bare .lib does name one, although
// std::filesystem::path::extension would report no extension for it. nullopt means that the name
// takes no side.
TEST(KindNamedBy, ReadsTheSuffixWithoutRegardToCase) {
  const std::vector<std::tuple<const char*, std::optional<NetlistKind>>> cases = {
      {"ttl.lib", NetlistKind::Library},     {"models/ACME.LIB", NetlistKind::Library},
      {"COUNTER.CIR", NetlistKind::Circuit}, {"a.ckt", NetlistKind::Circuit},
      {"top.Net", NetlistKind::Circuit},     {"parts.inc", std::nullopt},
      {"gates.sub", std::nullopt},           {"lib", std::nullopt},
      {"models.lib/readme", std::nullopt},   {"a.library", std::nullopt},
      {"a.lib.bak", std::nullopt},           {".lib", NetlistKind::Library},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(kindNamedBy(name), kind) << name;
}

const char* const kCircuit =
    "Counter\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n"
    "X1 A Y DIVIDER\n";
const char* const kLibrary =
    "* TTL gates\n"
    ".SUBCKT 7400 A B Y\n"
    "U1 NAND(2) A B Y D0_GATE IO_STD\n"
    ".ENDS\n"
    ".SUBCKT 7404 A Y\n"
    "U1 INV A Y D0_GATE IO_STD\n"
    ".ENDS\n";
// A library whose first line is its first header, which is read as the title.
const char* const kLibraryWithoutTitle =
    ".SUBCKT 7400 A B Y\n"
    "U1 NAND(2) A B Y D0_GATE IO_STD\n"
    ".ENDS\n"
    ".SUBCKT 7404 A Y\n"
    "U1 INV A Y D0_GATE IO_STD\n"
    ".ENDS\n";
// A circuit that defines a subcircuit and calls it.
const char* const kCircuitWithDefinition =
    "Top\n"
    ".SUBCKT HALF A B S C\n"
    "U1 XOR A B S D0_GATE IO_STD\n"
    ".ENDS\n"
    "X1 IN1 IN2 SUM CARRY HALF\n";
// Nothing but models and a primitive outside any definition: the kind
// changes no byte.
const char* const kEither =
    "Models\n"
    ".MODEL D0_GATE UGATE (TPLH=1 TPHL=2)\n"
    "U7 BUF A B D0_GATE IO_STD\n";

// One row of the decision table. forced is the kind a switch demands, or nullopt. kind is checked
// in the refused rows too, where it is the kind the content shows and not the one the name claims.
struct DecisionCase {
  const char* what;
  const char* name;
  const char* netlist;
  std::optional<NetlistKind> forced;
  KindDecision::Basis basis;
  NetlistKind kind;
  const char* reason;  // for Refused the refusal
};

// Pins the precedence. A forced kind wins even over a name and content that agree on the other
// one. Next comes Either, so kEither is not called a circuit although U7 stands outside any
// definition. Only then does the content decide, and a name that contradicts it refuses.
TEST(DecideKind, ForcedElseTheSameEitherWayElseTheContentAndANameThatDisagreesRefuses) {
  using B = KindDecision::Basis;
  const NetlistKind C = NetlistKind::Circuit;
  const NetlistKind L = NetlistKind::Library;
  // In the Either rows the kind comes from the name: models.lib gives Library, models.cir Circuit,
  // and models without a suffix falls back to Circuit. The reason then names the other kind, the
  // one that would convert the same.
  const DecisionCase cases[] = {
      {"library named .lib", "ttl.lib", kLibrary, std::nullopt, B::Content, L,
       "its 2 .SUBCKT definitions, the first on line 2, hold every device"},
      {"circuit named .cir", "COUNTER.CIR", kCircuit, std::nullopt, B::Content, C,
       "the device U1 on line 2 stands outside any .SUBCKT"},
      {"circuit named as a library", "ttl.lib", kCircuit, std::nullopt, B::Refused, C,
       "named as a library but the device U1 on line 2 stands outside any .SUBCKT; pass -l or --circuit to "
       "decide"},
      {"library named as a circuit", "ttl.CKT", kLibrary, std::nullopt, B::Refused, L,
       "named as a circuit but its 2 .SUBCKT definitions, the first on line 2, hold every device; pass -l or "
       "--circuit to decide"},
      {"library with a neutral name", "ttl.inc", kLibrary, std::nullopt, B::Content, L,
       "its 2 .SUBCKT definitions, the first on line 2, hold every device"},
      {"library without a title", "ttl.lib", kLibraryWithoutTitle, std::nullopt, B::Content, L,
       "its 2 .SUBCKT definitions, the first on line 1, hold every device"},
      {"circuit that defines a subcircuit", "top.cir", kCircuitWithDefinition, std::nullopt, B::Content, C,
       "the device X1 on line 5 stands outside any .SUBCKT"},
      {"the same either way, named .lib", "models.lib", kEither, std::nullopt, B::Either, L,
       "a circuit converts the same"},
      {"the same either way, named .cir", "models.cir", kEither, std::nullopt, B::Either, C,
       "a library converts the same"},
      {"the same either way, no suffix", "models", kEither, std::nullopt, B::Either, C,
       "a library converts the same"},
      {"-l forces", "COUNTER.CIR", kCircuit, L, B::Forced, L, "-l"},
      {"--circuit forces", "ttl.lib", kLibrary, C, B::Forced, C, "--circuit"},
  };
  for (const DecisionCase& c : cases) {
    // An empty optional compares unequal to L, so by reads --circuit in unforced rows as well; the
    // call below therefore passes it on only when a kind is forced.
    const char* by = c.forced == L ? "-l" : "--circuit";
    const KindDecision decision = decideKindOfBytes(c.name, c.netlist, c.forced, c.forced ? by : "");
    EXPECT_EQ(decision.basis, c.basis) << c.what;
    EXPECT_EQ(decision.kind, c.kind) << c.what;
    EXPECT_EQ(c.basis == B::Refused ? decision.refusal : decision.reason, c.reason) << c.what;
  }
}

// The survey alone can only say that the kind may matter. The last argument of decideKind brings
// in the result of really comparing both conversions, and it turns the same survey from Refused
// into Either.
TEST(DecideKind, ANameThatDisagreesIsNoRefusalWhenTheTwoConversionsAreEqual) {
  KindSurvey survey;
  survey.statement("Title", true, 1);
  survey.statement("N1 IN 0 DGND DPWR DIN FILE=X", false, 2);  // the kind may matter
  ASSERT_TRUE(decisionNeedsComparison("a.lib", survey, std::nullopt));
  EXPECT_EQ(decideKind("a.lib", survey, std::nullopt, "", true).basis, KindDecision::Basis::Either);
  EXPECT_EQ(decideKind("a.lib", survey, std::nullopt, "", false).basis, KindDecision::Basis::Refused);
  // No comparison is needed where no refusal threatens: N1 stands outside any definition, which
  // agrees with .cir, and a forced kind asks neither name nor content.
  EXPECT_FALSE(decisionNeedsComparison("a.cir", survey, std::nullopt));
  EXPECT_FALSE(decisionNeedsComparison("a.lib", survey, NetlistKind::Library));
}

// A statement as the survey hears it.
struct Heard {
  const char* text;
  bool title;
};

KindSurvey heardFrom(const std::vector<Heard>& statements, std::size_t from, std::size_t to) {
  KindSurvey survey;
  for (std::size_t i = from; i < to; ++i)
    survey.statement(statements[i].text, statements[i].title, static_cast<long>(i + 1 - from));
  return survey;
}

// A cut can fall inside a body. In the first netlist, cut 2 leaves U1 at the start of the second
// piece, whose header only the first piece has heard. The joined survey must still place U1 inside
// and report R1, so a piece cannot settle by itself what stands before its first header or .ENDS.
TEST(KindSurvey, HeardInTwoPiecesFindsWhatItFindsWhole) {
  const std::vector<std::vector<Heard>> netlists = {
      {{"Title", true},
       {".SUBCKT A X", false},
       {"U1 BUF X Y M IO", false},
       {".ENDS", false},
       {"R1 1 2 3", false},
       {"U2 BUF X Y M IO", false}},
      {{".SUBCKT A X", true},
       {"U1 BUF X Y M IO", false},
       {".ENDS", false},
       {".subckt B Y", false},
       {"X1 Y A", false},
       {".ends", false}},
      {{"Title", true},
       {"* comment", false},
       {".MODEL M UGATE", false},
       {".END", false},
       {"Next", true},
       {".SUBCKT C", false},
       {"N1 A 0 0 D", false},
       {".ENDS", false},
       {"O1 A 0 D", false}},
  };
  for (std::size_t n = 0; n < netlists.size(); ++n) {
    const std::vector<Heard>& statements = netlists[n];
    const KindSurvey whole = heardFrom(statements, 0, statements.size());
    for (std::size_t cut = 1; cut < statements.size(); ++cut) {
      // Starting from an empty survey also checks that absorbing into nothing, with offset 0,
      // changes nothing.
      KindSurvey joined;
      joined.absorb(heardFrom(statements, 0, cut), 0);
      joined.absorb(heardFrom(statements, cut, statements.size()), static_cast<long>(cut));
      EXPECT_EQ(joined.contentKind(), whole.contentKind()) << n << " cut " << cut;
      EXPECT_EQ(joined.firstOutside().line, whole.firstOutside().line) << n << " cut " << cut;
      EXPECT_EQ(joined.firstOutside().name, whole.firstOutside().name) << n << " cut " << cut;
      EXPECT_EQ(joined.definitions(), whole.definitions()) << n << " cut " << cut;
      EXPECT_EQ(joined.firstDefinitionLine(), whole.firstDefinitionLine()) << n << " cut " << cut;
      EXPECT_EQ(joined.kindMatters(), whole.kindMatters()) << n << " cut " << cut;
    }
  }
  const KindSurvey first = heardFrom(netlists[0], 0, netlists[0].size());
  EXPECT_EQ(first.firstOutside().line, 5);
  EXPECT_EQ(first.firstOutside().name, "R1");
  EXPECT_EQ(heardFrom(netlists[1], 0, netlists[1].size()).contentKind(), NetlistKind::Library);
  EXPECT_EQ(heardFrom(netlists[2], 0, netlists[2].size()).firstOutside().name, "O1");
}

// FileDiagnostics hears the survey with the conversion, in the single pass
// and in pieces of every size.
TEST(KindSurvey, HeardWithTheConversionInPiecesFindsWhatTheSurveyOfTheBytesFinds) {
  std::string circuitLate = std::string(kLibrary);
  for (int i = 0; i < 20; ++i) circuitLate += kLibrary + 12;  // without the title comment
  circuitLate += "R9 1 2 3\n";
  for (const std::string& bytes : {std::string(kLibrary) + kLibrary + kLibrary, circuitLate}) {
    const KindSurvey expected = surveyKindOfBytes(bytes);
    for (const std::size_t pieceSize : {1, 7, 40, 100, 100000}) {
      StringSource source(bytes);
      std::string out;
      StringWriter writer(out);
      ConversionSettings settings;
      // Library mode holds for circuitLate too, which its content shows to be a circuit: the
      // survey must not depend on the mode the conversion runs in.
      settings.libraryMode = true;
      settings.jobs = 3;
      settings.pieceSize = pieceSize;
      // With the threshold at 0 even these small inputs are open to conversion in pieces; the
      // largest piece size exceeds both of them and leaves one piece.
      settings.parallelAbove = 0;
      FileDiagnostics diagnostics;
      convertBytes(source, writer, settings, &diagnostics);
      const KindSurvey& heard = diagnostics.kindSurvey();
      EXPECT_EQ(heard.contentKind(), expected.contentKind()) << pieceSize;
      EXPECT_EQ(heard.firstOutside().line, expected.firstOutside().line) << pieceSize;
      EXPECT_EQ(heard.definitions(), expected.definitions()) << pieceSize;
      EXPECT_EQ(heard.firstDefinitionLine(), expected.firstDefinitionLine()) << pieceSize;
      EXPECT_EQ(heard.kindMatters(), expected.kindMatters()) << pieceSize;
    }
  }
  EXPECT_EQ(surveyKindOfBytes(circuitLate).firstOutside().name, "R9");
}

// Binary mode keeps CR LF and other bytes as they stand on every platform. An empty file sets the
// fail bit of the string stream, but the result is still the empty string.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the design rests on: only N, O, X and .SUBCKT statements (and the
// primitives inside a definition, which needs a header) convert differently
// by kind, so a netlist without them converts the same either way.
TEST(KindSurvey, ANetlistWhoseKindCannotMatterConvertsTheSameEitherWay) {
  std::size_t cannotMatter = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RAILFIX_CASES_DIR)) {
    const std::filesystem::path in = entry.path() / "in";
    if (!std::filesystem::exists(in)) continue;
    const std::string bytes = readAll(in);
    // The claim runs one way only. A netlist whose kind may matter can still convert the same, as
    // the N1 survey above allows, so those cases are skipped and not expected to differ.
    if (surveyKindOfBytes(bytes).kindMatters()) continue;
    ++cannotMatter;
    EXPECT_TRUE(conversionsEqualOfBytes(bytes)) << entry.path();
  }
  // Without this floor the test would pass with no case checked, for instance if the directory
  // held no usable ones. The three netlists after it must differ, which shows that the comparison
  // can say no.
  EXPECT_GT(cannotMatter, 10u);
  EXPECT_FALSE(conversionsEqualOfBytes(kLibrary));
  EXPECT_FALSE(conversionsEqualOfBytes(kCircuitWithDefinition));
  EXPECT_FALSE(conversionsEqualOfBytes(kCircuit));
  EXPECT_TRUE(conversionsEqualOfBytes(kEither));
}

TEST(NotANetlist, FindsTheLineOfTheFirstNulInTheFirst64Kilobytes) {
  EXPECT_EQ(firstNulLine("Title\nR1 1 2 3\n"), 0);
  EXPECT_EQ(firstNulLine(std::string("\0", 1)), 1);
  EXPECT_EQ(firstNulLine(std::string("a\nb\nc\0d\n\0", 9)), 3);
  // The edge of the window: a NUL at index kNetlistSniffBytes is just past it and goes unseen, one
  // at the index before is the last byte looked at. No line feed precedes it, so its line is 1.
  std::string late(kNetlistSniffBytes, 'x');
  late += '\0';
  EXPECT_EQ(firstNulLine(late), 0);
  late[kNetlistSniffBytes - 1] = '\0';
  EXPECT_EQ(firstNulLine(late), 1);
  EXPECT_EQ(notANetlistReason(3), "not a netlist: a NUL byte on line 3");
}

}  // namespace
}  // namespace railfix
