// The batch modes, --in-place and --check, run against the built binary in a
// temporary directory: the class of each file, what is done to it, the exact
// report, the exit status, and every byte of the directory afterwards. A
// file converted in place must hold what railfix -q writes for it, and its
// backup the old bytes.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

// A circuit whose primitive gets the global power nodes.
const std::string kToConvert =
    "Counter\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n"
    "R1 1 2 10K\n";
// No statement gets power nodes, but the call and the model are re-laid out.
const std::string kLayoutOnly =
    "Wiring\n"
    "X1 A B SUB\n"
    ".MODEL D0_GATE UGATE (TPLH=1 TPHL=2)\n";
const std::string kUnchanged =
    "Divider\n"
    "R1 1 2 10K\n"
    "* nothing digital\n";
// A marker of unexpected syntax on output line 4; its statement begins on line 2.
const std::string kWithMarker =
    "Buffers\n"
    "U2 BUF A B DLY IO_STD IO_LEVEL 1\n";
// An expression that is never closed, in the statement on line 3.
const std::string kUnclosed =
    "Broken\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n"
    "U2 BUF A B DLY IO_STD X={1\n";

std::string quietConversion(const std::string& netlist, bool library = false) {
  ProgramRun run;
  run.args = library ? std::vector<std::string>{"-l", "-q"} : std::vector<std::string>{"-q"};
  run.input = netlist;
  const ProgramResult result = runRailfix(run);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// The circuit above converted, and converted with an old primitive appended
// on line 6.
std::string converted() { return quietConversion(kToConvert); }
std::string partlyConverted() { return converted() + "U2 OR(2) A B Z D0_GATE IO_STD\n"; }

ProgramResult runIn(const TempDir& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.args = std::move(args);
  run.workingDirectory = dir.path();
  return runRailfix(run);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each class, in both modes: the exact report, the exit status, and what
// became of the file.
TEST(BatchModes, EachClassIsReportedAndTreatedAsItsClassSays) {
  struct Case {
    std::string label;
    std::string netlist;
    std::vector<std::string> options;
    std::string inPlaceReport, checkReport;
    int inPlaceStatus, checkStatus;
    bool convertedInPlace;  // otherwise untouched, and no backup
  } cases[] = {
      {"to convert", kToConvert, {},
       "f.cir: to convert; converted as a circuit\n1 file: 1 to convert; 1 converted\n",
       "f.cir: to convert; would be converted as a circuit\n1 file: 1 to convert; 1 would be converted\n", 0, 1,
       true},
      {"converted", converted(), {},
       "f.cir: converted; skipped\n1 file: 1 converted; 1 skipped as converted\n",
       "f.cir: converted; would be skipped\n1 file: 1 converted; 1 would be skipped as converted\n", 0, 0, false},
      {"partly converted", partlyConverted(), {},
       "f.cir: partly converted; refused: primitive U1 on line 2 is converted, primitive U2 on line 6 is not;"
       " --force converts it anyway\n1 file: 1 partly converted; 1 refused\n",
       "f.cir: partly converted; would be refused: primitive U1 on line 2 is converted, primitive U2 on line 6 is"
       " not; --force converts it anyway\n1 file: 1 partly converted; 1 would be refused\n",
       1, 1, false},
      {"partly converted, forced", partlyConverted(), {"--force"},
       "f.cir: partly converted; converted as a circuit (--force)\n1 file: 1 partly converted; 1 converted\n",
       "f.cir: partly converted; would be converted as a circuit (--force)\n"
       "1 file: 1 partly converted; 1 would be converted\n",
       0, 1, true},
      {"layout only", kLayoutOnly, {},
       "f.cir: layout only; converted as a circuit\n1 file: 1 layout only; 1 converted\n",
       "f.cir: layout only; would be converted as a circuit\n1 file: 1 layout only; 1 would be converted\n", 0, 1,
       true},
      {"unchanged", kUnchanged, {},
       "f.cir: unchanged; nothing written\n1 file: 1 unchanged; 1 unchanged\n",
       "f.cir: unchanged; nothing would be written\n1 file: 1 unchanged; 1 unchanged\n", 0, 0, false},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(c.label + (inPlace ? ", in place" : ", check"));
      TempDir dir;
      writeFile(dir.file("f.cir"), c.netlist);
      const auto before = snapshot(dir.path());
      const ProgramResult result = runIn(dir, with({inPlace ? "--in-place" : "--check"}, with(c.options, {"f.cir"})));
      // The report on its own channel, nothing on the other.
      EXPECT_EQ(inPlace ? result.err : result.out, inPlace ? c.inPlaceReport : c.checkReport);
      EXPECT_EQ(inPlace ? result.out : result.err, "");
      EXPECT_EQ(result.status, inPlace ? c.inPlaceStatus : c.checkStatus);
      if (inPlace && c.convertedInPlace) {
        EXPECT_EQ(readFile(dir.file("f.cir")), quietConversion(c.netlist));
        EXPECT_EQ(readFile(dir.file("f.cir.bak")), c.netlist);
        EXPECT_EQ(snapshot(dir.path()).size(), 2u) << "a temporary file is left";
      } else {
        EXPECT_EQ(snapshot(dir.path()), before);
      }
    }
  }
}

// The outcomes that do not follow from the class alone, each with the
// report line it gives and the status of the run; the files not named in
// the outcome are left exactly as they were.
TEST(BatchModes, ExistingBackupsMissingFilesAndFailedConversionsLeaveEverythingAsItWas) {
  struct Case {
    std::string label;
    std::map<std::string, std::string> files;  // before the run
    std::vector<std::string> args;
    std::string report;  // the lines before the closing count
    int status;
  } cases[] = {
      {"a backup stands in the way", {{"f.cir", kToConvert}, {"f.cir.bak", "old backup\n"}}, {"--in-place", "f.cir"},
       "f.cir: to convert; skipped: its backup 'f.cir.bak' exists\n", 1},
      {"a backup stands in the way, --check", {{"f.cir", kToConvert}, {"f.cir.bak", "old backup\n"}},
       {"--check", "f.cir"}, "f.cir: to convert; would be skipped: its backup 'f.cir.bak' exists\n", 1},
      {"a backup of another suffix is no obstacle", {{"f.cir", kUnchanged}, {"f.cir.old", "old\n"}},
       {"--in-place", "--suffix=.old", "f.cir"}, "f.cir: unchanged; nothing written\n", 0},
      {"converted, with a backup", {{"f.cir", converted()}, {"f.cir.bak", kToConvert}}, {"--in-place", "f.cir"},
       "f.cir: converted; skipped\n", 0},
      {"missing", {}, {"--in-place", "nope.cir"}, "nope.cir: failed: cannot find it: No such file or directory\n", 1},
      {"missing, --check", {}, {"--check", "nope.cir"},
       "nope.cir: cannot be checked: cannot find it: No such file or directory\n", 1},
      {"a directory", {{"d/x", ""}}, {"--in-place", "d"}, "d: failed: it is not a regular file\n", 1},
      {"an unclosed expression", {{"f.cir", kUnclosed}}, {"--in-place", "f.cir"},
       "f.cir: failed: a quoted string or an expression in braces or bars is not closed in the statement that"
       " begins on line 3; the file is unchanged\n",
       1},
      {"an unclosed expression, --check", {{"f.cir", kUnclosed}}, {"--check", "f.cir"},
       "f.cir: cannot be checked: a quoted string or an expression in braces or bars is not closed in the"
       " statement that begins on line 3\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      fs::create_directories(fs::path(dir.file(name)).parent_path());
      writeFile(dir.file(name), bytes);
    }
    const auto before = snapshot(dir.path());
    const ProgramResult result = runIn(dir, c.args);
    const std::string& report = c.args[0] == "--check" ? result.out : result.err;
    EXPECT_EQ(report.substr(0, c.report.size()), c.report) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// a.cir and ./a.cir, a hard link and a symbolic link are one file: it is
// converted once, under the name given first, and the link stays a link.
TEST(BatchModes, ANameGivenTwiceOrTwoNamesOfOneFileAreConvertedOnce) {
  TempDir dir;
  writeFile(dir.file("a.cir"), kToConvert);
  ASSERT_EQ(::link(dir.file("a.cir").c_str(), dir.file("hard.cir").c_str()), 0);
  fs::create_symlink("a.cir", dir.file("soft.cir"));
  const ProgramResult result = runIn(dir, {"--in-place", "a.cir", "./a.cir", "soft.cir", "a.cir", "--jobs=4"});
  EXPECT_EQ(result.err,
            "a.cir: to convert; converted as a circuit\n"
            "./a.cir: the same file as 'a.cir', converted once\n"
            "soft.cir: the same file as 'a.cir', converted once\n"
            "a.cir: the same file as 'a.cir', converted once\n"
            "4 files: 1 to convert; 1 converted, 3 named twice\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.file("a.cir")), quietConversion(kToConvert));
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), kToConvert);
  EXPECT_EQ(fs::read_symlink(dir.file("soft.cir")), "a.cir");
  // The hard link was not named: it keeps the old bytes, as the backup does.
  EXPECT_EQ(readFile(dir.file("hard.cir")), kToConvert);

  TempDir linked;
  writeFile(linked.file("a.cir"), kToConvert);
  ASSERT_EQ(::link(linked.file("a.cir").c_str(), linked.file("hard.cir").c_str()), 0);
  const ProgramResult twice = runIn(linked, {"--check", "hard.cir", "a.cir"});
  EXPECT_EQ(twice.out,
            "hard.cir: to convert; would be converted as a circuit\n"
            "a.cir: the same file as 'hard.cir', checked once\n"
            "2 files: 1 to convert; 1 would be converted, 1 named twice\n");
}

// Markers as FILE:LINE: diagnostics: the line of the converted file in
// place, the line where the statement begins in the file checked.
TEST(BatchModes, MarkersAreDiagnosticsWithTheLineOfEachModesFile) {
  for (const bool inPlace : {false, true}) {
    TempDir dir;
    writeFile(dir.file("m.cir"), kWithMarker);
    const ProgramResult result = runIn(dir, {inPlace ? "--in-place" : "--check", "m.cir"});
    const std::string line = inPlace ? "4" : "2";
    EXPECT_EQ(inPlace ? result.err : result.out,
              "m.cir: to convert; " + std::string(inPlace ? "converted" : "would be converted") +
                  " as a circuit\n"
                  "m.cir:" + line + ": <Expecting \"=\">\n"
                  "1 file: 1 to convert; 1 " + (inPlace ? "converted" : "would be converted") + "\n");
    if (inPlace) {
      const std::string convertedText = readFile(dir.file("m.cir"));
      // Line 4 of the converted file holds the marker.
      std::size_t at = 0;
      for (int feeds = 0; feeds < 3; ++feeds) at = convertedText.find('\n', at) + 1;
      EXPECT_NE(convertedText.substr(at, convertedText.find('\n', at) - at).find("<Expecting \"=\">"),
                std::string::npos)
          << convertedText;
    }
  }
}

}  // namespace
}  // namespace railfix::testing
