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
// comment; a library named as a circuit, a circuit named as a library.
const std::map<std::string, std::string> kTree = {
    {"a/bare.cir", "title\nR1 1 0 1k\nU1\n.END\n"},
    {"a/short.cir", "T\nU2 NAND\nU5 ROM(4) A\nU6 AND(2) A B Y D0 IO\nU7 ROM\n.END\n"},
    {"a/comment_name.lib",
     "T\n.SUBCKT SUB A B\nU1 AND(2) A B Y D0 IO\n.ENDS\n.SUBCKT TOP A B\nX5 A B SUB ;c1\n+ ;c2\n.ENDS\n"},
    {"parts.cir", "* gates\n.SUBCKT G A B Y\nU1 NAND(2) A B Y D0 IO\n.ENDS\n"},
    {"top.lib", "Top\n.SUBCKT H A S\nU1 BUF A S D0 IO\n.ENDS\nX1 IN OUT H\nU2 INV A Y D0 IO\n"},
    {"b/plain.cir", "Plain\nU1 AND(2) A B Y D0 IO\nX1 A B SUB\nR1 1 0 1k\n.END\n"},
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

}  // namespace
}  // namespace railfix::testing
