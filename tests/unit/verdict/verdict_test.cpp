// The verdict as a table: a netlist of each class (and of a kind its name
// disputes, one that is no netlist, one that is its backup's conversion)
// asked about in each mode with each flag, and the outcome and the words
// of its report line; then what the verdict costs in conversions.

#include "verdict/verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/conversion_pass.h"
#include "reader/byte_source.h"
#include "verdict/bytes_input.h"
#include "verdict/verdict_words.h"

namespace railfix {
namespace {

// Runs the converter directly, without a verdict. Expected bytes made this way test which kind the
// verdict chose and what it kept, and need no change when the converter's layout does.
std::string conversionOf(const std::string& bytes, bool library) {
  StringSource source(bytes);
  std::string text;
  StringWriter writer(text);
  convertInOnePass(source, writer, library, nullptr);
  return text;
}

const std::string kToConvert = "T\nU1 AND(2) A B Y D0 IO\n.END\n";
// U1 already carries $G_DPWR and $G_DGND and U2 does not; the report names them by their lines, 2
// and 3.
const std::string kPartly = "T\nU1 AND(2) $G_DPWR $G_DGND A B Y D0 IO\nU2 AND(2) A B Y D0 IO\n.END\n";
const std::string kUnchanged = "T\nR1 1 0 1k\n";
// Nothing here needs power nodes, yet the conversion would still write the X1 line differently. X1
// outside a .SUBCKT also settles the kind as a circuit.
const std::string kLayoutOnly = "T\nX1 A B SUB\n.END\n";
const std::string kLibrary = "T\n.SUBCKT S A B Y\nU1 AND(2) A B Y D0 IO\n.ENDS\n";
// Parameters that are no name=value triples: the conversion runs their
// tokens together so that they read back otherwise.
const std::string kModelByHand = "T\n.MODEL Q3 NPN (A B=1)\nR1 1 0 1k\n";
const std::string kNul = std::string("T\nR1 1 0 1k\n\0\n", 13);

// The defaults do not shorten the rows: they are filled by position and outcome comes after the
// defaulted fields, so a row has to spell out force, forced and links.
struct Case {
  const char* label;
  const char* name;
  std::string bytes;
  // Empty means that the backup name is free. Any text, related to the file or not, means that it
  // is taken.
  std::optional<std::string> backup;  // under NAME.bak
  VerdictMode mode;
  bool force = false;
  std::optional<NetlistKind> forced = std::nullopt;
  std::uint64_t links = 1;
  FileOutcome outcome;
  const char* line;  // the report line, without its diagnostics
};

// Turns a row into the request a caller would make. The input is the caller's, so that a test can
// read its output and its counts of conversions afterwards.
FileResult verdictOf(const Case& c, BytesInput& input) {
  VerdictRequest request;
  request.name = c.name;
  request.mode = c.mode;
  request.force = c.force;
  request.forcedKind = c.forced;
  // The option that forced the kind, as the report quotes it: a row forced to Library ends in
  // "converted as a library (-l)".
  request.forcedBy = c.forced ? (*c.forced == NetlistKind::Library ? "-l" : "--circuit") : "";
  request.backupName = std::string(c.name) + ".bak";
  // Just says whether the name is in use; the backup's bytes reach the verdict through the input.
  request.backup = c.backup ? BackupName::Taken : BackupName::Free;
  request.links = c.links;
  return decideVerdict(input, request);
}

// The report line without the diagnostics that may follow on lines of their own; a text without a
// line break comes back whole, as find then gives npos.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(Verdict, EachClassInEachModeHasItsOutcomeAndWords) {
  using enum VerdictMode;
  // Output of the converter fed back as input: these rows check that a file once converted is
  // recognised and skipped, with its backup at hand or without it.
  const std::string converted = conversionOf(kToConvert, false);
  const std::string library = conversionOf(kLibrary, true);
  // Some rows are best read in pairs. A taken backup name stops a file to convert with "other" as
  // its backup, while a converted file whose backup converts to its very bytes is reported as
  // converted from it. Check and InPlace give one outcome for the same file, with "would be" added
  // to the words in Check. And --force on the NUL file gets past the refusal, but the conversion
  // changes nothing, so the outcome is Unchanged and not Converted.
  const Case cases[] = {
      {"to convert, checked",
       "a.cir",
       kToConvert,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::Converted,
       "a.cir: to convert; would be converted as a circuit (a library converts the same)"},
      {"to convert, in place",
       "a.cir",
       kToConvert,
       {},
       InPlace,
       false,
       {},
       1,
       FileOutcome::Converted,
       "a.cir: to convert; converted as a circuit (a library converts the same)"},
      {"to convert, its backup name taken",
       "a.cir",
       kToConvert,
       "other",
       InPlace,
       false,
       {},
       1,
       FileOutcome::SkippedBackup,
       "a.cir: to convert; skipped: its backup 'a.cir.bak' exists"},
      {"to convert, two hard links",
       "a.cir",
       kToConvert,
       {},
       Check,
       false,
       {},
       2,
       FileOutcome::Refused,
       "a.cir: to convert; would be refused: it has 2 hard links, and its other names would keep the old "
       "bytes; --force converts it anyway"},
      {"to convert, two hard links, --force",
       "a.cir",
       kToConvert,
       {},
       InPlace,
       true,
       {},
       2,
       FileOutcome::Converted,
       "a.cir: to convert; converted as a circuit (a library converts the same); its other hard link keeps "
       "the old bytes"},
      {"converted, checked",
       "a.cir",
       converted,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::SkippedConverted,
       "a.cir: converted; would be skipped"},
      {"converted, in place",
       "a.cir",
       converted,
       {},
       InPlace,
       false,
       {},
       1,
       FileOutcome::SkippedConverted,
       "a.cir: converted; skipped"},
      {"converted, its backup's conversion",
       "a.cir",
       converted,
       kToConvert,
       Check,
       false,
       {},
       1,
       FileOutcome::SkippedConverted,
       "a.cir: converted from its backup 'a.cir.bak' as a circuit; would be skipped"},
      {"partly converted", "a.cir", kPartly, {}, Check, false, {}, 1, FileOutcome::Refused,
       "a.cir: partly converted; would be refused: primitive U1 on line 2 is converted, primitive U2 on line 3 "
       "is not; --force converts the statements without power nodes and keeps the others as they are"},
      {"partly converted, --force", "a.cir", kPartly, {}, InPlace, true, {}, 1, FileOutcome::Converted,
       "a.cir: partly converted; converted as a circuit (a library converts the same; --force: 1 statement "
       "converted, 1 kept as it was)"},
      {"partly converted, --force, checked", "a.cir", kPartly, {}, Check, true, {}, 1, FileOutcome::Converted,
       "a.cir: partly converted; would be converted as a circuit (a library converts the same; --force: 1 "
       "statement converted, 1 kept as it was)"},
      {"layout only",
       "a.cir",
       kLayoutOnly,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::Converted,
       "a.cir: layout only; would be converted as a circuit (the device X1 on line 2 stands outside any "
       ".SUBCKT)"},
      {"a model laid out by hand", "a.cir", kModelByHand, {}, Check, false, {}, 1, FileOutcome::Converted,
       "a.cir: layout only; would be converted as a circuit (a library converts the same)"},
      {"a model as only the conversion writes it, laid out anew when read back: its output, converted",
       "a.cir", conversionOf(kModelByHand, false), {}, Check, false, {}, 1, FileOutcome::SkippedConverted,
       "a.cir: converted; would be skipped"},
      {"laid out anew, but holding the conversion's own markers: its output, converted", "a.cir",
       "T\nN3  IN 0 DIN  FILE =<Expecting \"=\">x \n", {}, InPlace, false, {}, 1,
       FileOutcome::SkippedConverted,
       "a.cir: converted as a circuit (the device N3 on line 2 stands outside any .SUBCKT); skipped"},
      {"unchanged",
       "a.cir",
       kUnchanged,
       {},
       InPlace,
       false,
       {},
       1,
       FileOutcome::Unchanged,
       "a.cir: unchanged; nothing written"},
      {"a library named as a circuit",
       "p.cir",
       kLibrary,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::KindRefused,
       "p.cir: would be refused: named as a circuit but its one .SUBCKT definition, on line 2, holds every "
       "device; pass -l or --circuit to decide"},
      {"a library named as a circuit, -l",
       "p.cir",
       kLibrary,
       {},
       InPlace,
       false,
       NetlistKind::Library,
       1,
       FileOutcome::Converted,
       "p.cir: to convert; converted as a library (-l)"},
      {"a library named as a circuit, converted with -l",
       "p.cir",
       library,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::SkippedConverted,
       "p.cir: converted as a library (its one .SUBCKT definition, on line 2, holds every device), although "
       "its name says a circuit; would be skipped"},
      {"the same with its backup",
       "p.cir",
       library,
       kLibrary,
       Check,
       false,
       {},
       1,
       FileOutcome::SkippedConverted,
       "p.cir: converted from its backup 'p.cir.bak' as a library; would be skipped"},
      {"no netlist",
       "b.cir",
       kNul,
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::NotANetlist,
       "b.cir: would be refused: not a netlist: a NUL byte on line 3; --force converts it anyway"},
      {"no netlist, --force",
       "b.cir",
       kNul,
       {},
       InPlace,
       true,
       {},
       1,
       FileOutcome::Unchanged,
       "b.cir: unchanged; nothing written"},
      {"unclosed",
       "u.cir",
       "T\nU1 AND(2) {A\n",
       {},
       Check,
       false,
       {},
       1,
       FileOutcome::Failed,
       "u.cir: cannot be checked: a quoted string or an expression in braces or bars is not closed in the "
       "statement that begins on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The input is given a view of the row's backup and not a copy; the view stays valid because
    // cases outlives the loop body. The optional is spelled out so that a missing backup stays
    // different from an empty one.
    BytesInput input(c.bytes, c.backup ? std::optional<std::string_view>(*c.backup) : std::nullopt);
    const FileResult result = verdictOf(c, input);
    EXPECT_EQ(result.outcome, c.outcome);
    // The words are checked beside the outcome because several rows share an outcome and differ in
    // their reason, such as the refusals for hard links and for a partly converted file.
    EXPECT_EQ(firstLine(reportFile(c.name, result, c.mode, false)), c.line);
    // What is kept is the conversion as the kind decided; of a partly
    // converted file, its converted statements as they are.
    if (result.outcome == FileOutcome::Converted && result.fileClass != FileClass::PartlyConverted) {
      // The expected bytes follow the kind the verdict settled on, not the one the name suggests:
      // p.cir with -l is compared with the conversion as a library. A Converted result has to
      // carry a kind, or this dereference has nothing to read.
      EXPECT_EQ(input.output(), conversionOf(c.bytes, result.kind->kind == NetlistKind::Library));
    }
    if (result.outcome == FileOutcome::Converted && result.fileClass == FileClass::PartlyConverted) {
      // U1's line must come through byte for byte. U2 is converted in a small netlist of its own,
      // under a title, since the first line of a netlist is its title; substr(2) then cuts that
      // "T\n" off again, so that the title does not appear twice in the expected text.
      EXPECT_EQ(input.output(), "T\nU1 AND(2) $G_DPWR $G_DGND A B Y D0 IO\n" +
                                    conversionOf("T\nU2 AND(2) A B Y D0 IO\n.END\n", false).substr(2));
    }
  }
}

// Guards the cost and not just the answer: a change that converted the file as well would give the
// same outcome and fail here.
TEST(Verdict, AFileKnownFromItsBackupCostsOneConversionOfTheBackupAndNoneOfItself) {
  const std::string library = conversionOf(kLibrary, true);
  BytesInput input(library, kLibrary);
  // Label and report line are empty because this test reads nothing but the outcome and the
  // counts.
  Case c{"", "p.lib", library, kLibrary, VerdictMode::InPlace, false, {}, 1, FileOutcome::SkippedConverted,
         ""};
  EXPECT_EQ(verdictOf(c, input).outcome, FileOutcome::SkippedConverted);
  // One conversion is enough because p.lib names a library and the backup's conversion as a
  // library is already equal to the file. Under a name that says circuit, a second one could be
  // needed.
  EXPECT_EQ(input.backupConversions(), 1);
  EXPECT_EQ(input.fileConversions(), 0);
}

TEST(Verdict, AFileEditedSinceItsBackupsConversionIsJudgedByItsStatements) {
  std::string edited = conversionOf(kToConvert, false);
  // Puts a primitive without power nodes before .END, beside the converted U1, which makes the
  // file partly converted. The converted text has to contain .END still: insert throws
  // std::out_of_range if find gives npos.
  edited.insert(edited.find(".END"), "U9 OR(2) A B Y D0 IO\n");
  BytesInput input(edited, kToConvert);
  Case c{"", "a.cir", edited, kToConvert, VerdictMode::Check, false, {}, 1, FileOutcome::Refused, ""};
  const FileResult result = verdictOf(c, input);
  EXPECT_EQ(result.fileClass, FileClass::PartlyConverted);
  EXPECT_EQ(result.outcome, FileOutcome::Refused);
  // The backup is there, but its conversion no longer equals the file, so the result must not
  // claim to come from it.
  EXPECT_TRUE(result.convertedFrom.empty());
}

TEST(VerdictWords, MarkersOfOneTextOnOneLineAreListedOnceWithTheirCount) {
  FileResult result;
  result.outcome = FileOutcome::Converted;
  result.fileClass = FileClass::ToConvert;
  result.diagnostics = {{3, "<Expecting \"=\">"}, {3, "<Expecting \"=\">"}, {3, "<Expecting \"=\">"},
                        {3, "(Expecting \":\")"}, {4, "<Expecting \"=\">"}, {0, "2 more markers"},
                        {0, "2 more markers"}};
  const std::string report = reportFile("f.cir", result, VerdictMode::InPlace, false);
  // Skips the report line, whose words the table above covers, and compares the diagnostics after
  // it.
  EXPECT_EQ(report.substr(report.find('\n') + 1),
            "f.cir:3: <Expecting \"=\"> (3 times)\n"
            "f.cir:3: (Expecting \":\")\n"
            "f.cir:4: <Expecting \"=\">\n"
            "f.cir: 2 more markers\n"
            "f.cir: 2 more markers\n");
}

}  // namespace
}  // namespace railfix
