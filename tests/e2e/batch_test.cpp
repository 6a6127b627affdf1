// The batch modes, --in-place and --check, run against the built binary in a
// temporary directory: the class of each file, what is done to it, the exact
// report, the exit status, and every byte of the directory afterwards. A
// file converted in place must hold what railfix -q writes for it, and its
// backup the old bytes.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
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

// prefix, the number, ".cir"; built in steps, since GCC 12 warns wrongly of
// a literal + std::to_string.
std::string numbered(const std::string& prefix, std::size_t number) {
  std::string name = prefix;
  name += std::to_string(number);
  name += ".cir";
  return name;
}

// The circuit above converted, and converted with an old primitive appended
// on line 6.
std::string converted() { return quietConversion(kToConvert); }
std::string partlyConverted() { return converted() + "U2 OR(2) A B Z D0_GATE IO_STD\n"; }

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
    std::string conversion = {};  // of a file converted in place: its conversion, when not railfix -q's
  } cases[] = {
      {"to convert",
       kToConvert,
       {},
       "f.cir: to convert; converted as a circuit (a library converts the same)\n1 file: 1 to convert; 1 "
       "converted\n",
       "f.cir: to convert; would be converted as a circuit (a library converts the same)\n1 file: 1 to "
       "convert; 1 would be converted\n",
       0,
       1,
       true},
      {"converted",
       converted(),
       {},
       "f.cir: converted; skipped\n1 file: 1 already converted; 1 skipped as converted\n",
       "f.cir: converted; would be skipped\n1 file: 1 already converted; 1 would be skipped as converted\n",
       0,
       0,
       false},
      {"partly converted",
       partlyConverted(),
       {},
       "f.cir: partly converted; refused: primitive U1 on line 2 is converted, primitive U2 on line 6 is not;"
       " --force converts the statements without power nodes and keeps the others as they are\n1 file: 1 "
       "partly converted; 1 refused\n",
       "f.cir: partly converted; would be refused: primitive U1 on line 2 is converted, primitive U2 on line "
       "6 is not; --force converts the statements without power nodes and keeps the others as they are\n1 "
       "file: 1 partly converted; 1 would be refused\n",
       1,
       1,
       false},
      // Forced, the converted primitive is kept as it is and the other one
      // converted: the file becomes what the conversion of the whole old
      // netlist is.
      {"partly converted, forced",
       partlyConverted(),
       {"--force"},
       "f.cir: partly converted; converted as a circuit (a library converts the same; --force: 1 statement "
       "converted, 1 kept as it was)\n1 file: 1 partly converted; 1 converted\n",
       "f.cir: partly converted; would be converted as a circuit (a library converts the same; --force: 1 "
       "statement converted, 1 kept as it was)\n1 file: 1 partly converted; 1 would be converted\n",
       0,
       1,
       true,
       quietConversion(kToConvert + "U2 OR(2) A B Z D0_GATE IO_STD\n")},
      {"layout only",
       kLayoutOnly,
       {},
       "f.cir: layout only; converted as a circuit (the device X1 on line 2 stands outside any .SUBCKT)\n1 "
       "file: 1 layout only; 1 converted\n",
       "f.cir: layout only; would be converted as a circuit (the device X1 on line 2 stands outside any "
       ".SUBCKT)\n1 file: 1 layout only; 1 would be converted\n",
       0,
       1,
       true},
      {"unchanged",
       kUnchanged,
       {},
       "f.cir: unchanged; nothing written\n1 file: 1 with nothing to convert; 1 left unchanged\n",
       "f.cir: unchanged; nothing would be written\n1 file: 1 with nothing to convert; 1 would be left "
       "unchanged\n",
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(c.label + (inPlace ? ", in place" : ", check"));
      TempDir dir;
      writeFile(dir.file("f.cir"), c.netlist);
      const auto before = snapshot(dir.path());
      const std::string conversion =
          !inPlace || !c.convertedInPlace ? "" : c.conversion.empty() ? quietConversion(c.netlist) : c.conversion;
      const ProgramResult result =
          runIn(dir, with({inPlace ? "--in-place" : "--check"}, with(c.options, {"f.cir"})));
      // The report on its own channel, nothing on the other.
      EXPECT_EQ(inPlace ? result.err : result.out, inPlace ? c.inPlaceReport : c.checkReport);
      EXPECT_EQ(inPlace ? result.out : result.err, "");
      EXPECT_EQ(result.status, inPlace ? c.inPlaceStatus : c.checkStatus);
      if (inPlace && c.convertedInPlace) {
        EXPECT_EQ(readFile(dir.file("f.cir")), conversion);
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
      {"a backup stands in the way",
       {{"f.cir", kToConvert}, {"f.cir.bak", "old backup\n"}},
       {"--in-place", "f.cir"},
       "f.cir: to convert; skipped: its backup 'f.cir.bak' exists\n",
       1},
      {"a backup stands in the way, --check",
       {{"f.cir", kToConvert}, {"f.cir.bak", "old backup\n"}},
       {"--check", "f.cir"},
       "f.cir: to convert; would be skipped: its backup 'f.cir.bak' exists\n",
       1},
      {"a backup of another suffix is no obstacle",
       {{"f.cir", kUnchanged}, {"f.cir.old", "old\n"}},
       {"--in-place", "--suffix=.old", "f.cir"},
       "f.cir: unchanged; nothing written\n",
       0},
      {"converted, with a backup",
       {{"f.cir", converted()}, {"f.cir.bak", kToConvert}},
       {"--in-place", "f.cir"},
       "f.cir: converted from its backup 'f.cir.bak' as a circuit; skipped\n",
       0},
      {"missing",
       {},
       {"--in-place", "nope.cir"},
       "nope.cir: failed: cannot find it: No such file or directory\n",
       1},
      {"missing, --check",
       {},
       {"--check", "nope.cir"},
       "nope.cir: cannot be checked: cannot find it: No such file or directory\n",
       2},
      // (A directory is walked.)
      {"a device", {}, {"--in-place", "/dev/null"}, "/dev/null: failed: it is not a regular file\n", 1},
      {"an unclosed expression",
       {{"f.cir", kUnclosed}},
       {"--in-place", "f.cir"},
       "f.cir: failed: a quoted string or an expression in braces or bars is not closed in the statement that"
       " begins on line 3; the file is unchanged\n",
       1},
      {"an unclosed expression, --check",
       {{"f.cir", kUnclosed}},
       {"--check", "f.cir"},
       "f.cir: cannot be checked: a quoted string or an expression in braces or bars is not closed in the"
       " statement that begins on line 3\n",
       2},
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

// a.cir and ./a.cir, a symbolic link and a hard link are one file: it is
// converted once, under the name given first, and the link stays a link. A
// file with a second hard link is refused unless --force, which leaves the
// old bytes under its other names (in_place_safety_test.cpp).
TEST(BatchModes, ANameGivenTwiceOrTwoNamesOfOneFileAreConvertedOnce) {
  TempDir dir;
  writeFile(dir.file("a.cir"), kToConvert);
  fs::create_symlink("a.cir", dir.file("soft.cir"));
  const std::string conversion = quietConversion(kToConvert);
  const ProgramResult result =
      runIn(dir, {"--in-place", "a.cir", "./a.cir", "soft.cir", "a.cir", "--jobs=4"});
  EXPECT_EQ(result.err,
            "a.cir: to convert; converted as a circuit (a library converts the same)\n"
            "./a.cir: the same file as 'a.cir', converted once\n"
            "soft.cir: the same file as 'a.cir', converted once\n"
            "a.cir: the same file as 'a.cir', converted once\n"
            "4 files: 1 to convert; 1 converted, 3 named twice\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir.file("a.cir")), conversion);
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), kToConvert);
  EXPECT_EQ(fs::read_symlink(dir.file("soft.cir")), "a.cir");

  TempDir linked;
  writeFile(linked.file("a.cir"), kToConvert);
  ASSERT_EQ(::link(linked.file("a.cir").c_str(), linked.file("hard.cir").c_str()), 0);
  const ProgramResult twice = runIn(linked, {"--check", "--force", "hard.cir", "a.cir"});
  EXPECT_EQ(
      twice.out,
      "hard.cir: to convert; would be converted as a circuit (a library converts the same); its other hard "
      "link keeps the old bytes\n"
      "a.cir: the same file as 'hard.cir', checked once\n"
      "2 files: 1 to convert; 1 would be converted, 1 named twice\n");
}

// A list of names in a file, as a FILE written @LIST: its names stand where
// the word stands, in order; after -- the word is a name. A list that cannot
// be read is a wrong command line that touches nothing.
TEST(BatchModes, AListOfFilesStandsForItsNamesBeforeTheDoubleDash) {
  TempDir dir;
  writeFile(dir.file("a.cir"), kToConvert);
  writeFile(dir.file("b.cir"), kUnchanged);
  writeFile(dir.file("c.cir"), kLayoutOnly);
  writeFile(dir.file("files.txt"), "b.cir\r\n\r\nc.cir\r\n");
  const ProgramResult result = runIn(dir, {"--check", "a.cir", "@files.txt", "--", "@files.txt"});
  EXPECT_EQ(result.out,
            "a.cir: to convert; would be converted as a circuit (a library converts the same)\n"
            "b.cir: unchanged; nothing would be written\n"
            "c.cir: layout only; would be converted as a circuit (the device X1 on line 2 stands outside any "
            ".SUBCKT)\n"
            "@files.txt: cannot be checked: cannot find it: No such file or directory\n"
            "4 files: 1 to convert, 1 layout only, 1 with nothing to convert; 2 would be converted, 1 would "
            "be left unchanged, 1 cannot be "
            "checked\n");
  EXPECT_EQ(result.status, 2);

  const auto before = snapshot(dir.path());
  const ProgramResult missing = runIn(dir, {"--in-place", "a.cir", "@none.txt"});
  EXPECT_EQ(missing.err, "railfix: cannot read the list of files 'none.txt': No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(snapshot(dir.path()), before);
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
                  " as a circuit (a library converts the same)\n"
                  "m.cir:" +
                  line +
                  ": <Expecting \"=\">\n"
                  "1 file: 1 to convert; 1 " +
                  (inPlace ? "converted" : "would be converted") + "\n");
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

// Warnings beside the markers, in both senses of LINE: converted text put
// behind a comment (the new pins of SUB, which a call earlier makes
// ordinary pins), and interface subcircuits by name and by device, which
// --check also counts on the report line; a library with none has no such
// lines.
TEST(BatchModes, CommentAndInterfaceWarningsCarryTheLinesOfEachMode) {
  const std::string library =
      "Lib\n"
      "X1 A B SUB\n"
      ".SUBCKT SUB A ;note\n"
      "U1 AND(2) A B Y D0_GATE IO_STD\n"
      ".ENDS\n"
      ".SUBCKT AtoD_STD A D\n"
      ".ENDS\n"
      ".SUBCKT BRIDGE A D\n"
      "N1 A 0 1 DIN FILE=x\n"
      ".ENDS\n";
  const std::string plain = "Lib\n.SUBCKT NAND2 A B Y\nU1 NAND(2) A B Y D0_GATE IO_STD\n.ENDS\n";
  const std::string comment =
      ": warning: converted text behind a comment on this line; the simulator ignores it\n";
  const std::string byName =
      ": warning: interface subcircuit AtoD_STD takes new parameters since 4.05 that railfix does not add; "
      "add them"
      " by hand\n";
  const std::string byDevice =
      ": warning: interface subcircuit BRIDGE (it holds digital input or output devices) takes new "
      "parameters since"
      " 4.05 that railfix does not add; add them by hand\n";
  struct Case {
    std::string mode;
    std::string report;
  } cases[] = {
      {"--check",
       "i.lib: to convert; would be converted as a library (-l); 2 interface subcircuits need finishing by "
       "hand\n"
       "i.lib:3" +
           comment + "i.lib:6" + byName + "i.lib:8" + byDevice +
           "p.lib: to convert; would be converted as a library (-l)\n"
           "2 files: 2 to convert; 2 would be converted\n"},
      {"--in-place",
       "i.lib: to convert; converted as a library (-l); 2 interface subcircuits need finishing by hand\n"
       "i.lib:3" +
           comment + "i.lib:9" + byName + "i.lib:13" + byDevice +
           "p.lib: to convert; converted as a library (-l)\n"
           "2 files: 2 to convert; 2 converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    writeFile(dir.file("i.lib"), library);
    writeFile(dir.file("p.lib"), plain);
    const ProgramResult result = runIn(dir, {c.mode, "-l", "i.lib", "p.lib"});
    EXPECT_EQ(c.mode == "--check" ? result.out : result.err, c.report);
    EXPECT_EQ(result.status, c.mode == "--check" ? 1 : 0);
  }
  // The lines of --in-place are those of the converted file.
  TempDir dir;
  writeFile(dir.file("i.lib"), library);
  runIn(dir, {"--in-place", "-l", "i.lib"});
  std::istringstream convertedLines(readFile(dir.file("i.lib")));
  std::vector<std::string> lines{""};
  for (std::string line; std::getline(convertedLines, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[3], ".subckt SUB  A ;NOTE DPWR DGND");
  EXPECT_EQ(lines[9].substr(0, 16), ".subckt AtoD_STD");
  EXPECT_EQ(lines[13].substr(0, 14), ".subckt BRIDGE");
}

// What holds of a file's bytes whatever is done with them (old Macintosh
// line ends, a library's first line that is a .SUBCKT, the interface
// subcircuits) is listed for every file read through, in both modes and
// whatever the outcome, with the lines of the file as it stands, which is
// what is under its name after the run; the markers and the text behind a
// comment only for a conversion that is written.
TEST(BatchModes, WholeFileWarningsAndInterfaceSubcircuitsAreListedForEveryFileRead) {
  // Two interface subcircuits, on lines 2 and 4 (6 once converted), and a
  // marker on line 5.
  const std::string interfaces =
      "Lib\n"
      ".SUBCKT AtoD_X A D\n"
      ".ENDS\n"
      ".SUBCKT BRIDGE A\n"
      "N1 A 0 1 DIN\n"
      ".ENDS\n";
  const std::string interfacesConverted = quietConversion(interfaces, true);
  // Converted, with an old interface subcircuit on line 11.
  const std::string interfacesPartly = interfacesConverted + ".SUBCKT DtoA_Y D A\n.ENDS\n";
  const std::string firstLineSubcircuit =
      quietConversion(".SUBCKT NAND2 A B Y\nU1 NAND(2) A B Y D0_GATE IO_STD\n.ENDS\n", true);
  const std::string interfaceWarning =
      " takes new parameters since 4.05 that railfix does not add; add them by hand\n";
  const std::string atoD = ": warning: interface subcircuit AtoD_X" + interfaceWarning;
  const std::string bridge =
      ": warning: interface subcircuit BRIDGE (it holds digital input or output devices)" + interfaceWarning;
  const std::string dtoA = ": warning: interface subcircuit DtoA_Y" + interfaceWarning;
  const std::string two = "; 2 interface subcircuits need finishing by hand\n";
  struct Case {
    std::string label;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;  // -l and f.lib follow
    mode_t directoryMode;
    std::string report;  // the lines before the closing count
  } cases[] = {
      {"old Macintosh line ends, unchanged",
       {{"f.lib", "T\rU1 BUF\r"}},
       {"--check"},
       0777,
       "f.lib: unchanged as a library (-l); nothing would be written\n"
       "f.lib:1: warning: carriage returns but no line feeds (old Macintosh line ends): the whole file is "
       "one title"
       " line and nothing is converted; change its line ends to line feeds first\n"},
      {"a .SUBCKT for a title, skipped as converted",
       {{"f.lib", firstLineSubcircuit}},
       {"--in-place"},
       0777,
       "f.lib: converted as a library (-l); skipped\n"
       "f.lib:1: warning: the first line is a .SUBCKT statement, copied as the title and not converted, so "
       "its"
       " primitives get the global power nodes; put a title line above it\n"},
      {"interfaces, skipped as converted",
       {{"f.lib", interfacesConverted}},
       {"--in-place"},
       0777,
       "f.lib: converted as a library (-l); skipped" + two + "f.lib:2" + atoD + "f.lib:6" + bridge},
      {"interfaces, checked as converted",
       {{"f.lib", interfacesConverted}},
       {"--check"},
       0777,
       // The marker its conversion left on line 8 stays until mended: the
       // check names it.
       "f.lib: converted as a library (-l); would be skipped; 2 interface subcircuits need finishing by "
       "hand; 1 "
       "marker in it needs mending by hand\nf.lib:2" +
           atoD + "f.lib:6" + bridge + "f.lib:8: <Expecting \"=\">\n"},
      {"interfaces, refused",
       {{"f.lib", interfacesPartly}},
       {"--in-place"},
       0777,
       "f.lib: partly converted as a library (-l); refused: subcircuit AtoD_X on line 2 is converted, "
       "subcircuit DtoA_Y on line 11 is not; --force converts the statements without power nodes and keeps "
       "the others as they are; 3 interface subcircuits need finishing by hand\n"
       "f.lib:2" +
           atoD + "f.lib:6" + bridge + "f.lib:11" + dtoA},
      {"interfaces, skipped for a backup",
       {{"f.lib", interfaces}, {"f.lib.bak", "old\n"}},
       {"--in-place"},
       0777,
       "f.lib: to convert as a library (-l); skipped: its backup 'f.lib.bak' exists" + two + "f.lib:2" +
           atoD + "f.lib:4" + bridge},
      {"interfaces, a directory not writable",
       {{"f.lib", interfaces}},
       {"--in-place"},
       0555,
       "f.lib: to convert as a library (-l); failed: cannot create a file in its directory '.': Permission "
       "denied" +
           two + "f.lib:2" + atoD + "f.lib:4" + bridge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) writeFile(dir.file(name), bytes);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.directoryMode), 0);
    const auto before = snapshot(dir.path());
    ProgramRun run;
    run.args = with(c.args, {"-l", "f.lib"});
    run.workingDirectory = dir.path();
    run.asNobody = ::geteuid() == 0;
    const ProgramResult result = runRailfix(run);
    const std::string& report = c.args[0] == "--check" ? result.out : result.err;
    EXPECT_EQ(report.substr(0, report.find("1 file: ")), c.report);
    EXPECT_EQ(snapshot(dir.path()), before);
    ::chmod(dir.path().c_str(), 0700);
  }
}

// Files the run may not read, a directory it may not write in, and a
// conversion that cannot be written whole (a file-size limit, as on a full
// disk): each fails with its reason, the others go on, and nothing is
// touched. As root the run gives up its rights to be refused at all.
TEST(BatchModes, AFileThatCannotBeReadOrReplacedFailsAloneWithItsReason) {
  const bool root = ::geteuid() == 0;
  std::string big = kToConvert;
  while (big.size() < 64 * 1024) big += "U9 AND(2) A B Y D0_GATE IO_STD\n";
  struct Case {
    std::string label;
    mode_t fileMode, directoryMode;
    long long fileSizeLimit;
    std::string netlist;
    std::string report;
    std::string classes;  // of the closing count
  } cases[] = {
      {"unreadable", 0200, 0777, -1, kToConvert, "f.cir: failed: cannot read it: Permission denied\n",
       "1 with nothing to convert"},
      {"directory not writable", 0644, 0555, -1, kToConvert,
       "f.cir: to convert; failed: cannot create a file in its directory '.': Permission denied\n",
       "1 to convert, 1 with nothing to convert"},
      {"conversion too large to write", 0644, 0777, 32 * 1024, big,
       "f.cir: failed: cannot write the conversion: File too large; the file is unchanged\n",
       "1 with nothing to convert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir.file("f.cir"), c.netlist);
    writeFile(dir.file("g.cir"), kUnchanged);
    ASSERT_EQ(::chmod(dir.file("f.cir").c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.directoryMode), 0);
    const auto before = snapshot(dir.path());
    ProgramRun run;
    run.args = {"--in-place", "f.cir", "g.cir"};
    run.workingDirectory = dir.path();
    run.asNobody = root;
    run.fileSizeLimit = c.fileSizeLimit;
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.err, c.report + "g.cir: unchanged; nothing written\n2 files: " + c.classes +
                              "; 1 left unchanged, 1 failed\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
    ::chmod(dir.path().c_str(), 0700);
  }
}

// Usage errors through the program: the GNU wording, status 2, no file
// touched; the classic command line keeps its own wording and usage text.
TEST(BatchModes, AWrongBatchCommandLineTouchesNothingAndExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--in-place", "--forse", "f.cir"},
       "railfix: unrecognized option '--forse'\nTry 'railfix --help' for more information.\n"},
      {{"f.cir", "--check", "-q"},
       "railfix: invalid option -- 'q'\nTry 'railfix --help' for more information.\n"},
      {{"--check", "--in-place", "f.cir"},
       "railfix: --in-place and --check cannot be used together\nTry 'railfix --help' for more "
       "information.\n"},
      {{"--in-place", "-l"}, "railfix: missing file operand\nTry 'railfix --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir dir;
    writeFile(dir.file("f.cir"), kToConvert);
    const auto before = snapshot(dir.path());
    const ProgramResult result = runIn(dir, c.args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // The check's report is its output: a write that fails fails the run.
  {
    TempDir dir;
    writeFile(dir.file("f.cir"), kToConvert);
    for (const bool closed : {false, true}) {
      ProgramRun run;
      run.args = {"--check", "f.cir"};
      run.workingDirectory = dir.path();
      if (closed) {
        run.closeStdout = true;
      } else {
        run.stdoutPath = "/dev/full";
      }
      const ProgramResult result = runRailfix(run);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, std::string("railfix: error writing the output: ") +
                                std::strerror(closed ? EBADF : ENOSPC) + "\n");
    }
  }
  // "--in" is no mode word: the classic command line reads it, as ever.
  TempDir dir;
  const ProgramResult classic = runIn(dir, {"--in", "f.cir"});
  EXPECT_EQ(classic.status, 2);
  EXPECT_EQ(classic.err.substr(0, 20), "Unknown option -in\nU");
}

// The two properties that make --check a gate, over a table of file sets:
// --check exits 0 exactly when --in-place with the same arguments would
// change no file (and succeed); and after --in-place, --check over the same
// files exits 0 unless a file failed or was refused.
TEST(BatchModes, CheckExitsZeroExactlyWhenInPlaceWouldChangeNothing) {
  const std::string library = "Gates\n.SUBCKT NAND2 A B Y\nU1 NAND(2) A B Y D0_GATE IO_STD\n.ENDS\n";
  // Comments before the place of the power nodes, which the conversion then
  // writes into them: the new pins of SUB, a call's pair and name, a
  // primitive's pair.
  const std::string commentedLibrary =
      "Lib\n"
      "X1 A B SUB\n"
      ".SUBCKT SUB A ;note\n"
      "X2 A ;c\n"
      "+ B OTHER\n"
      ".ENDS\n"
      ".SUBCKT OTHER A ;note\n"
      "+ PARAMS: W=1\n"
      ".ENDS\n";
  const std::string commentedCircuit = "Counter\nU1 AND ;c\n+ (2) A B Y D0_GATE IO_STD\n";
  std::string commentedCrLf;
  for (const char c : commentedLibrary) commentedCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    std::string label;
    std::map<std::string, std::string> files;
    std::vector<std::string> options;
  } cases[] = {
      {"to convert", {{"a.cir", kToConvert}}, {}},
      {"converted", {{"a.cir", converted()}}, {}},
      {"partly converted", {{"a.cir", partlyConverted()}}, {}},
      {"partly converted, forced", {{"a.cir", partlyConverted()}}, {"--force"}},
      {"layout only", {{"a.cir", kLayoutOnly}}, {}},
      {"unchanged", {{"a.cir", kUnchanged}}, {}},
      {"a marker", {{"a.cir", kWithMarker}}, {}},
      {"converted and unchanged", {{"a.cir", converted()}, {"b.cir", kUnchanged}}, {}},
      {"to convert among converted",
       {{"a.cir", converted()}, {"b.cir", kToConvert}, {"c.cir", kUnchanged}},
       {}},
      {"converted, a backup", {{"a.cir", converted()}, {"a.cir.bak", kToConvert}}, {}},
      {"to convert, a backup", {{"a.cir", kToConvert}, {"a.cir.bak", "old\n"}}, {}},
      {"unclosed", {{"a.cir", kUnclosed}, {"b.cir", kUnchanged}}, {}},
      {"library to convert", {{"a.cir", library}}, {"-l"}},
      {"library converted", {{"a.cir", quietConversion(library, true)}}, {"-l"}},
      {"library, as a circuit", {{"a.cir", quietConversion(library, true)}}, {}},
      {"library, power nodes behind comments", {{"a.lib", commentedLibrary}}, {"-l"}},
      {"library, power nodes behind comments, CR LF", {{"a.lib", commentedCrLf}}, {"-l"}},
      {"circuit, power nodes behind a comment", {{"a.cir", commentedCircuit}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      if (!name.ends_with(".bak")) names.push_back(name);
    }
    const std::vector<std::string> args = with(c.options, names);
    TempDir checked, converted;
    for (const auto& [name, bytes] : c.files) {
      writeFile(checked.file(name), bytes);
      writeFile(converted.file(name), bytes);
    }
    const auto before = snapshot(converted.path());
    const ProgramResult check = runIn(checked, with({"--check"}, args));
    const ProgramResult inPlace = runIn(converted, with({"--in-place"}, args));
    // 2, trouble: the file cannot be converted at all.
    ASSERT_TRUE(check.status == 0 || check.status == 1 || (c.label == "unclosed" && check.status == 2))
        << check.err;
    ASSERT_TRUE(inPlace.status == 0 || inPlace.status == 1) << inPlace.err;
    const bool nothingChanged = snapshot(converted.path()) == before;
    EXPECT_EQ(check.status == 0, inPlace.status == 0 && nothingChanged) << check.out << inPlace.err;

    // Checked again, the converted files pass, unless a marker the
    // conversion wrote stands in one: that line needs a person.
    const ProgramResult after = runIn(converted, with({"--check"}, args));
    if (inPlace.status == 0) {
      bool markers = false;
      for (const std::string& name : names)
        markers = markers || readFile(converted.file(name)).find("Expecting \"") != std::string::npos;
      EXPECT_EQ(after.status, markers ? 1 : 0) << inPlace.err << after.out;
    }
  }
}

// Hundreds of files on a few workers: the report keeps the order of the
// arguments; and 10,000 files convert under the usual limit of 1,024 open
// descriptors, since no job holds more than a few.
TEST(BatchModes, ManyFilesReportInArgumentOrderUnderTheUsualDescriptorLimit) {
  TempDir dir;
  const std::size_t count = 10000;
  std::vector<std::string> names;
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    // Descending names, and every third file with nothing to convert, so
    // that the workers finish out of order.
    const std::string name = numbered("n", count - i);
    writeFile(dir.file(name), i % 3 == 0 ? kUnchanged : kToConvert);
    names.push_back(name);
    expected += name + (i % 3 == 0 ? ": unchanged; nothing written\n"
                                   : ": to convert; converted as a circuit (a library converts the same)\n");
  }
  expected +=
      "10000 files: 6666 to convert, 3334 with nothing to convert; 6666 converted, 3334 left unchanged\n";
  const std::string convertedText = quietConversion(kToConvert);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit usual = saved;
  usual.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
  const ProgramResult result = runIn(dir, with({"--in-place", "--jobs=16"}, names));
  ::setrlimit(RLIMIT_NOFILE, &saved);

  // Line by line, so that a failure shows the first line out of place.
  std::istringstream got(result.err), want(expected);
  std::string gotLine, wantLine;
  while (std::getline(want, wantLine)) {
    ASSERT_TRUE(std::getline(got, gotLine)) << "the report ends before: " << wantLine;
    ASSERT_EQ(gotLine, wantLine);
  }
  EXPECT_FALSE(std::getline(got, gotLine)) << "more than expected: " << gotLine;
  EXPECT_EQ(result.status, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = dir.file(names[i]);
    if (i % 3 == 0) {
      ASSERT_EQ(readFile(name), kUnchanged) << name;
    } else {
      ASSERT_EQ(readFile(name), convertedText) << name;
      ASSERT_EQ(readFile(name + ".bak"), kToConvert) << name;
    }
  }
  EXPECT_EQ(snapshot(dir.path()).size(), count + 6666) << "a temporary file is left";
}

// On a terminal, a run of more than a few dozen files shows a progress line,
// rewritten in place and wiped before the report, so that the report reads
// as it does anywhere else.
TEST(BatchModes, OnATerminalAProgressLineComesAndGoesBeforeTheReport) {
  TempDir dir;
  std::vector<std::string> words{railfixBinary(), "--in-place"};
  std::string report;
  for (int i = 0; i < 100; ++i) {
    const std::string name = numbered("f", i);
    writeFile(dir.file(name), kUnchanged);
    words.push_back(name);
    report += name + ": unchanged; nothing written\n";
  }
  report += "100 files: 100 with nothing to convert; 100 left unchanged\n";

  int terminal = -1;
  int side = -1;
  ASSERT_EQ(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(side, &raw), 0);
  ::cfmakeraw(&raw);  // no line-feed translation
  ASSERT_EQ(::tcsetattr(side, TCSANOW, &raw), 0);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(side, STDERR_FILENO);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(side);
  std::string seen;
  char block[4096];
  for (ssize_t got; (got = ::read(terminal, block, sizeof block)) > 0;)
    seen.append(block, static_cast<std::size_t>(got));
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Everything before the report is progress: carriage returns, the line
  // and the blanks that wipe it.
  ASSERT_GE(seen.size(), report.size());
  EXPECT_EQ(seen.substr(seen.size() - report.size()), report);
  const std::string progress = seen.substr(0, seen.size() - report.size());
  EXPECT_NE(progress.find("\rrailfix: "), std::string::npos) << progress;
  EXPECT_NE(progress.find(" of 100 files done"), std::string::npos) << progress;
  EXPECT_EQ(progress.back(), '\r') << "the line is not wiped";
  EXPECT_EQ(progress.find('\n'), std::string::npos);
}

// Interrupted at any moment, a batch leaves no temporary file, and each file
// is either as it was without a backup, or converted with its old bytes in
// the backup: the signal waits while a round's files are swapped in.
TEST(BatchModes, AnInterruptedBatchLeavesEachFileWholeAndNoTemporaryFile) {
  std::string netlist = "Title\n";
  while (netlist.size() < 512 * 1024) netlist += "U1 AND(2) A B Y D0_GATE IO_STD\nX1 A B SUB\n";
  const std::string convertedText = quietConversion(netlist);
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const useconds_t delay : {0u, 20000u, 60000u}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(delay) + " us");
      TempDir dir;
      std::vector<std::string> args{"--in-place", "--jobs=4"};
      for (std::size_t i = 0; i < 40; ++i) {
        args.push_back(numbered("f", i));
        writeFile(dir.file(args.back()), netlist);
      }
      ProgramRun run;
      run.args = args;
      run.workingDirectory = dir.path();
      StartedProgram program(run);
      // Once the first temporary file is there, and then after the delay.
      bool started = false;
      for (int i = 0; i < 20000 && !started; ++i) {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
          started = started || entry.path().filename().string().find(".railfix-") != std::string::npos;
        }
        if (!started) ::usleep(100);
      }
      ::usleep(delay);
      ASSERT_EQ(::kill(program.pid(), signal), 0);
      const ProgramResult result = program.wait();
      EXPECT_TRUE(result.status == 128 + signal || result.status == 0) << result.status;

      std::size_t converted = 0;
      for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string name = dir.file(args[i]);
        const std::string now = readFile(name);
        if (now == netlist) {
          EXPECT_FALSE(fs::exists(name + ".bak")) << args[i];
        } else {
          EXPECT_EQ(now, convertedText) << args[i];
          EXPECT_EQ(readFile(name + ".bak"), netlist) << args[i];
          ++converted;
        }
      }
      EXPECT_EQ(snapshot(dir.path()).size(), args.size() - 2 + converted) << "a temporary file is left";
    }
  }
}

}  // namespace
}  // namespace railfix::testing
