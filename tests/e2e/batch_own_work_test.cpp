// railfix knows its own work, through the binary: a tree converted in place
// (each kind forced where it was refused) passes the check that follows,
// every file known as converted, with its backup beside it and, for the
// statements the conversion writes in forms of its own, without; and a
// second run in place changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

// Statements that the conversion writes in forms of its own: a primitive
// with no type, or without its parameters, and a call whose name is a
// comment; in a circuit, a call whose name is a comment or follows one; a
// model whose parameters are no name=value triples; a library named as a
// circuit, a circuit named as a library.
const std::map<std::string, std::string> kTree = {
    {"a/bare.cir", "title\nR1 1 0 1k\nU1\n.END\n"},
    {"a/short.cir", "T\nU2 NAND\nU5 ROM(4) A\nU6 AND(2) A B Y D0 IO\nU7 ROM\n.END\n"},
    {"a/comment_name.lib",
     "T\n.SUBCKT SUB A B\nU1 AND(2) A B Y D0 IO\n.ENDS\n.SUBCKT TOP A B\nX5 A B SUB ;c1\n+ ;c2\n.ENDS\n"},
    {"parts.cir", "* gates\n.SUBCKT G A B Y\nU1 NAND(2) A B Y D0 IO\n.ENDS\n"},
    {"top.lib", "Top\n.SUBCKT H A S\nU1 BUF A S D0 IO\n.ENDS\nX1 IN OUT H\nU2 INV A Y D0 IO\n"},
    {"b/plain.cir", "Plain\nU1 AND(2) A B Y D0 IO\nX1 A B SUB\nR1 1 0 1k\n.END\n"},
    {"b/models.cir", "Models\n.MODEL Q3 NPN (A B=1)\n.model r2 res (r=1 dev 5% tc1=0 tc2=0)\nR1 1 0 1k\n.END\n"},
    {"b/calls.cir", "Calls\nX5 A B SUB ;c1\n+ ;c2\nX6 A;c\n+ SUB\nR1 1 0 1k\n.END\n"},
};

// The lines of a report that are no file's line of its own (a FILE:LINE:
// diagnostic or the closing count).
std::vector<std::string> fileLines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.substr(0, colon).find(':') != std::string::npos) continue;
    lines.push_back(line);
  }
  if (!lines.empty()) lines.pop_back();  // the closing count
  return lines;
}

// Every file of the check is converted (or has nothing to convert) and left.
void expectAllKnownAsConverted(const ProgramResult& check) {
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::vector<std::string> lines = fileLines(check.out);
  EXPECT_EQ(lines.size(), kTree.size()) << check.out;
  for (const std::string& line : lines) {
    const std::string words = line.substr(line.find(": ") + 2);
    EXPECT_TRUE((words.starts_with("converted") && words.ends_with("; would be skipped")) ||
                words == "unchanged; nothing would be written")
        << line;
  }
}

TEST(OwnWork, ATreeConvertedInPlaceIsKnownAsConvertedWithItsBackupsAndWithout) {
  TempDir tree;
  for (const auto& [name, bytes] : kTree) {
    fs::create_directories(fs::path(tree.file(name)).parent_path());
    writeFile(tree.file(name), bytes);
  }
  const ProgramResult first = runIn(tree, {"--in-place", "."});
  EXPECT_NE(first.err.find("./parts.cir: refused: named as a circuit"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("./top.lib: refused: named as a library"), std::string::npos) << first.err;
  EXPECT_EQ(runIn(tree, {"--in-place", "-l", "parts.cir"}).status, 0);
  EXPECT_EQ(runIn(tree, {"--in-place", "--circuit", "top.lib"}).status, 0);
  for (const auto& [name, bytes] : kTree)
    EXPECT_EQ(readFile(tree.file(name + ".bak")), bytes) << name << " was converted";

  const ProgramResult withBackups = runIn(tree, {"--check", "."});
  expectAllKnownAsConverted(withBackups);
  EXPECT_NE(
      withBackups.out.find("./parts.cir: converted from its backup './parts.cir.bak' as a library; would "
                           "be skipped\n"),
      std::string::npos)
      << withBackups.out;

  for (const auto& [name, bytes] : kTree) fs::remove(tree.file(name + ".bak"));
  const auto converted = snapshot(tree.path());
  const ProgramResult withoutBackups = runIn(tree, {"--check", "."});
  expectAllKnownAsConverted(withoutBackups);
  EXPECT_NE(
      withoutBackups.out.find("./parts.cir: converted as a library (its one .SUBCKT definition, on line 2, "
                              "holds every device), although its name says a circuit; would be skipped\n"),
      std::string::npos)
      << withoutBackups.out;
  // Nothing is converted twice.
  const ProgramResult again = runIn(tree, {"--in-place", "."});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(snapshot(tree.path()), converted);
}

// A netlist's statements: each line with the continuation and blank lines
// after it.
std::vector<std::string> statementsOf(const std::string& netlist) {
  std::vector<std::string> statements;
  std::istringstream in(netlist);
  for (std::string line; std::getline(in, line);) {
    line += '\n';
    const bool continues = line[0] == '+' || line.find_first_not_of(" \t\r\n") == std::string::npos;
    if (continues && !statements.empty()) {
      statements.back() += line;
    } else {
      statements.push_back(line);
    }
  }
  return statements;
}

// --force on a file finished partly (by hand, or by a run cut short): the
// statements taken in turn from a netlist and from its conversion, either
// first, give exactly the conversion; nothing gets its power nodes twice.
TEST(OwnWork, ForceFinishesAHalfConvertedFileIntoExactlyItsConversion) {
  const std::string circuit =
      "Mixed\n"
      "U1 AND(2) A B Y D0_GATE IO_STD\n"
      "R1 1 2 10K\n"
      "X1 A B HALF PARAMS: W=1\n"
      "U2 NAND(3) A B C\n+ Y D0_GATE IO_STD\n\n"
      "N1 IN 0 1 DIN FILE=in.txt\n"
      "U3 BUF A Y D0_GATE IO_STD ;note\n"
      ".MODEL D0_GATE UGATE (TPLH=1 TPHL=2)\n"
      "U4\n"
      "* a comment\n"
      "U5 ROM(4) A\n"
      ".SUBCKT HALF A B PARAMS: W=1\n"
      "U6 XOR A B S D0_GATE IO_STD\n"
      ".ENDS\n"
      "U7 INV A Y D0_GATE IO_STD\n"
      ".END\n";
  const std::string library =
      "* gates\n"
      ".SUBCKT G1 A B Y\n"
      "U1 NAND(2) A B Y D0 IO\n"
      "X2 A B G2\n"
      "U3 INV A Y D0 IO\n"
      ".ENDS\n"
      ".SUBCKT G2 A B TEXT: F=x PARAMS: W=1\n"
      "U1 AND(2) A B Y D0 IO\n"
      "O1 Y 0 DOUT FILE=out.txt\n"
      ".ENDS\n"
      ".SUBCKT G3 A\n"
      "X1 A A G1\n"
      "U2 BUF A Y D0 IO\n"
      ".ENDS\n";
  for (const auto& [netlist, isLibrary] : {std::pair{circuit, false}, std::pair{library, true}}) {
    const std::string conversion = quietConversion(netlist, isLibrary);
    const std::vector<std::string> before = statementsOf(netlist);
    const std::vector<std::string> after = statementsOf(conversion);
    ASSERT_EQ(before.size(), after.size()) << conversion;
    for (const std::size_t first : {0u, 1u}) {
      SCOPED_TRACE(std::string(isLibrary ? "library" : "circuit") + (first == 0 ? ", old first" : ", converted first"));
      std::string half;
      for (std::size_t i = 0; i < before.size(); ++i) half += (i % 2 == first) ? before[i] : after[i];
      TempDir dir;
      const std::string name = isLibrary ? "f.lib" : "f.cir";
      writeFile(dir.file(name), half);
      const ProgramResult check = runIn(dir, {"--check", name});
      EXPECT_NE(check.out.find("partly converted"), std::string::npos) << check.out;
      // --diff --force shows it before it is done: the diff patches the
      // file into its conversion.
      const ProgramResult diff = runIn(dir, {"--diff", "--force", name});
      writeFile(dir.file("patched"), half);
      writeFile(dir.file("f.diff"), diff.out);
      EXPECT_EQ(shellIn(dir, "patch -s patched f.diff"), 0) << diff.out;
      EXPECT_TRUE(sameBytes(readFile(dir.file("patched")), conversion));
      const ProgramResult forced = runIn(dir, {"--in-place", "--force", name});
      EXPECT_EQ(forced.status, 0) << forced.err;
      EXPECT_TRUE(sameBytes(readFile(dir.file(name)), conversion));
      EXPECT_NE(forced.err.find("--force: "), std::string::npos) << forced.err;
      EXPECT_EQ(runIn(dir, {"--check", name}).status, 0);
    }
  }
}

}  // namespace
}  // namespace railfix::testing
