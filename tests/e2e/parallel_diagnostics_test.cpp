// What the interactive mode, --check and --in-place tell about a netlist
// converted in pieces: exactly what they tell after the single pass (markers
// with their output and input lines, interface subcircuits by name and by a
// digital device in their body, converted text behind a comment, statements
// converted before, the first line of a library, CR LF and old Macintosh
// line ends), with the same converted bytes. The pieces are forced at tiny
// sizes through the options the tests have for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

struct Fixture {
  const char* label;
  std::string netlist;
};

std::string manyMarkers() {
  std::string netlist = "Markers\nN1 IN 0 1 DIN FILE x\nX1 A SUB PARAMS W=1\n";
  for (int i = 0; i < 12; ++i) netlist.append("U").append(std::to_string(i)).append(" BUF A Y D IO X 1\n");
  return netlist;
}

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"markers, more than the summary names", manyMarkers()},
      {"interface subcircuits",
       "Bridges\n.SUBCKT AtoD_STD A D\nR1 A 0 1k\n.ENDS\n.subckt BRIDGE A D\nR2 A 0 1k\nR3 A 0 1k\n"
       "O1 A 0 DO74 DGTLNET=D IO_STD\n.ENDS\n.SUBCKT dtoa_x D A\n.ENDS\n.SUBCKT PLAIN A Y\n.ENDS\n"
       "N1 A 0 1 DIN74 DGTLNET=A IO_STD\n.SUBCKT OPEN A\nR4 A 0 1k\nN2 A 0 1 DIN74 DGTLNET=A IO_STD\n"},
      {"text behind a comment, optional pins before markers",
       "Library\nX1 A B SUB\n.SUBCKT SUB A ;note\nU1 AND(2) A B Y D IO ;c\n+ IO_LEVEL=1\n.ENDS\n"
       ".SUBCKT OTHER A ;note\nU2 BUF A Y D IO X 1\n.ENDS\n.SUBCKT THIRD A\nX2 A SUB PARAMS W=1\n.ENDS\n"},
      {"partly converted",
       "T\nR1 1 2 3\n\nU1 BUF $g_dpwr\n+ $G_DGND D IO\nX3 A DPWR DGND SUB\n"
       ".SUBCKT S A B\n+ DPWR DGND\n.ENDS\nU2 BUF A Y D IO\n.SUBCKT S2 A\n.ENDS\n"},
      {"converted", "T\nU1 BUF $G_DPWR $G_DGND A Y D IO\n.SUBCKT S A DPWR DGND\n.ENDS\n"},
      {"a title after .END", "T\n.SUBCKT S A DPWR\n.END\n.SUBCKT S2 DGND DPWR\n.ENDS\nU1 BUF A Y D IO X 1\n"},
      {"a library that opens with a .SUBCKT", ".SUBCKT FIRST A Y\nU1 BUF A Y D0_GATE IO_STD\n.ENDS\n"},
      {"a library that opens with a .MODEL", "  .model D0_GATE ugate\n.SUBCKT S A\n.ENDS\n"},
      {"old Macintosh line ends", "Counter\rU1 AND(2) A B Y D0_GATE IO_STD\r.END\r"},
      {"CR LF line ends",
       "T\r\n* c\r\n.SUBCKT S A\r\n+ PARAMS W 1 2\r\nX1 A S\r\n.SUBCKT B A ;x\r\nO1 A 0 D\r\n"},
      {"unchanged", "T\nR1 1 2 3\n* just a comment\n"},
      {"an unclosed expression", "T\nU1 BUF A Y D IO X 1\nX1 A SUB PARAMS: W={1\nU2 BUF A Y D IO X 1\n"},
  };
  return all;
}

const char* const kPieceSizes[] = {"1", "7", "40", "300"};

std::vector<std::string> inPieces(const char* pieceSize) {
  return {"--jobs=3", std::string("---piece-size=") + pieceSize, "---parallel-above=0"};
}

// One run over the fixture as file f of a directory of its own: what the
// user sees and the files left.
struct Seen {
  ProgramResult result;
  std::vector<std::pair<std::string, std::string>> files;
};

std::vector<std::pair<std::string, std::string>> filesOf(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

Seen run(const std::string& netlist, std::vector<std::string> args, const std::string& answers = {}) {
  const TempDir dir;
  writeFile(dir.file("f"), netlist);
  ProgramRun program;
  program.args = std::move(args);
  program.input = answers;
  program.workingDirectory = dir.path();
  const ProgramResult result = runRailfix(program);
  return {result, filesOf(dir)};
}

void expectSame(const Seen& pieces, const Seen& serial) {
  EXPECT_EQ(pieces.result.status, serial.result.status);
  EXPECT_EQ(pieces.result.out, serial.result.out);
  EXPECT_EQ(pieces.result.err, serial.result.err);
  EXPECT_EQ(pieces.files, serial.files);
}

std::vector<std::string> joined(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(ParallelPathDiagnostics, InteractiveModeTellsWhatTheSinglePassTells) {
  for (const Fixture& fixture : fixtures()) {
    for (const bool library : {false, true}) {
      SCOPED_TRACE(std::string(fixture.label) + (library ? ", library" : ", circuit"));
      const std::string answers = std::string("f\n") + (library ? "y" : "n") + "\nf.bak\n";
      const Seen serial = run(fixture.netlist, {"--jobs=1"}, answers);
      ASSERT_NE(serial.result.err.find("Backup"), std::string::npos) << serial.result.err;
      for (const char* size : kPieceSizes) {
        SCOPED_TRACE(std::string("piece size ") + size);
        expectSame(run(fixture.netlist, inPieces(size), answers), serial);
      }
    }
  }
}

TEST(ParallelPathDiagnostics, BatchModesTellWhatTheSinglePassTells) {
  const std::vector<std::vector<std::string>> modes = {{"--check"},
                                                       {"--check", "-l"},
                                                       {"--in-place"},
                                                       {"--in-place", "-l"},
                                                       {"--in-place", "--force", "-l"},
                                                       {"--in-place", "--force"}};
  for (const Fixture& fixture : fixtures()) {
    for (const std::vector<std::string>& mode : modes) {
      SCOPED_TRACE(std::string(fixture.label) + ", " + ::testing::PrintToString(mode));
      const Seen serial = run(fixture.netlist, joined(mode, {"--jobs=1", "f"}));
      for (const char* size : kPieceSizes) {
        SCOPED_TRACE(std::string("piece size ") + size);
        expectSame(run(fixture.netlist, joined(mode, joined(inPieces(size), {"f"}))), serial);
      }
    }
  }
}

// Many files in one run: the large ones are converted in pieces on the
// run's own thread while the small ones are tasks of the pool; the report
// is the single pass's.
TEST(ParallelPathDiagnostics, LargeAndSmallFilesInOneRun) {
  for (const char* mode : {"--check", "--in-place"}) {
    SCOPED_TRACE(mode);
    auto runAll = [&](const std::vector<std::string>& engine) {
      const TempDir dir;
      std::vector<std::string> args = {mode, "-l"};
      args.insert(args.end(), engine.begin(), engine.end());
      for (std::size_t i = 0; i < fixtures().size(); ++i) {
        std::string name = "f";
        name += std::to_string(i);
        writeFile(dir.file(name), fixtures()[i].netlist);
        args.push_back(name);
      }
      ProgramRun program;
      program.args = args;
      program.workingDirectory = dir.path();
      const ProgramResult result = runRailfix(program);
      return Seen{result, filesOf(dir)};
    };
    const Seen serial = runAll({"--jobs=1"});
    expectSame(runAll({"--jobs=3", "---piece-size=5", "---parallel-above=60"}), serial);
  }
}

TEST(ParallelPathDiagnostics, BatchTestOptionsAreChecked) {
  for (const char* bad :
       {"---piece-size=0", "---piece-size=x", "---parallel-above=", "---parallel-above=-1"}) {
    SCOPED_TRACE(bad);
    ProgramRun program;
    program.args = {"--check", bad, "f"};
    const ProgramResult result = runRailfix(program);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("railfix: invalid argument"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace railfix::testing
