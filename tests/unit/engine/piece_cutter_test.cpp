// Where the cutter cuts a netlist: only before statement starts, never
// before a title, and in a library with the state of the open subcircuit at
// each cut.

#include "engine/piece_cutter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace railfix {
namespace {

struct Cut {
  std::size_t offset;  // in the whole input
  bool inSubcircuit;
};

bool operator==(const Cut& a, const Cut& b) {
  return a.offset == b.offset && a.inSubcircuit == b.inSubcircuit;
}
void PrintTo(const Cut& c, std::ostream* os) { *os << "{" << c.offset << ", " << c.inSubcircuit << "}"; }

// Every cut, the way the engine asks: each piece from the last cut, with the
// whole input at hand.
std::vector<Cut> cutsOf(const std::string& input, bool libraryMode, std::size_t pieceSize) {
  PieceCutter cutter(libraryMode);
  std::vector<Cut> cuts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = cutter.findCut(std::string_view(input).substr(start), pieceSize, true);
    if (cut == PieceCutter::kNoCut) return cuts;
    start += cut;
    cuts.push_back({start, libraryMode && cutter.inSubcircuitAtCut()});
  }
}

struct CutCase {
  const char* name;
  bool libraryMode;
  std::string input;
  std::size_t pieceSize;
  std::vector<Cut> cuts;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PieceCutterTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PieceCutterTest, CutsWhereThePiecesConvertAlone) {
  const CutCase& c = GetParam();
  EXPECT_EQ(cutsOf(c.input, c.libraryMode, c.pieceSize), c.cuts);
}

INSTANTIATE_TEST_SUITE_P(
    Circuit, PieceCutterTest,
    ::testing::Values(
        CutCase{"EveryStatementAtOneByte", false, "T\nR1 1 2\nR2 3 4\n", 1, {{2, false}, {9, false}}},
        CutCase{"AtOrAfterThePieceSize", false, "T\nR1 1 2\nR2 3 4\nR3 5 6\n", 5, {{9, false}, {16, false}}},
        // Blank lines (also of blanks and a CR LF end) and continuation lines
        // (also after a parenthesis) belong to the statement before.
        CutCase{"BlankAndContinuationLines", false, "T\nR1 1\n+ 2\n\n ,\t\r\n(+ 3\nR2\n", 3, {{22, false}}},
        // A lone CR is a character: the line is a statement of its own.
        CutCase{
            "CarriageReturnAloneStartsAStatement", false, "T\nR1\n \rx\nR2\n", 4, {{5, false}, {9, false}}},
        // After .END the next statement is a title: no cut before it.
        CutCase{"NoCutBeforeTheTitleAfterEnd", false, "T\n.end\nsecond\nR1\n", 1, {{2, false}, {14, false}}},
        CutCase{"EndsIsNoSectionEnd", false, "T\n.ENDS\nR1\n", 3, {{8, false}}},
        // What stands before the first statement is not one: the first real
        // line is the title, and no cut goes before it.
        CutCase{"LeadingBlankAndPlusLines", false, "\n+x\nT\nR1\n", 1, {{6, false}}},
        CutCase{"LastLineWithoutLineFeed", false, "T\nR1", 1, {{2, false}}},
        CutCase{"OneStatement", false, "T\n", 1, {}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Library, PieceCutterTest,
    ::testing::Values(
        // Right before a header the state is what the header sets.
        CutCase{"SubcircuitOpenAtEachCut",
                true,
                "T\n.SUBCKT A\nU1\n.ENDS\nU2\n",
                1,
                {{2, true}, {12, true}, {15, true}, {21, false}}},
        // The header after .END is the title: it opens nothing.
        CutCase{"TitleHeaderOpensNothing", true, "T\n.END\n.SUBCKT X\nU1\n", 1, {{2, false}, {17, false}}},
        // .END leaves the subcircuit open.
        CutCase{"EndKeepsTheSubcircuitOpen",
                true,
                "T\n.subckt A\n.END\nT2\nU1\n",
                1,
                {{2, true}, {12, true}, {20, true}}},
        // A header near the piece size is where a library is cut.
        CutCase{"BeforeTheNextHeader",
                true,
                "T\nU1\nU2\n.SUBCKT A\nU3\n.ENDS\nU4\n.SUBCKT B\n",
                4,
                {{8, true}, {30, true}}},
        CutCase{"BeyondThePieceSize", true, "T\n.SUBCKT A\nU1\n.ENDS\nU2\n", 13, {{15, true}}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A line still being read is no place to cut, nor to decide anything.
TEST(PieceCutter, WaitsForTheLineToBeComplete) {
  PieceCutter cutter(false);
  EXPECT_EQ(cutter.findCut("T\nR1", 1, false), PieceCutter::kNoCut);
  EXPECT_EQ(cutter.findCut("T\nR1\n", 1, false), 2u);

  // A library waits for a header while one may still come near the piece
  // size; at the end of the input it cuts where the state is known.
  PieceCutter library(true);
  EXPECT_EQ(library.findCut("T\n.SUBCKT A", 3, false), PieceCutter::kNoCut);
  EXPECT_EQ(library.findCut("T\n.SUBCKT A\nU1", 3, false), PieceCutter::kNoCut);
  EXPECT_EQ(library.findCut("T\n.SUBCKT A\nU1\n", 3, false), PieceCutter::kNoCut);
  EXPECT_EQ(library.findCut("T\n.SUBCKT A\nU1\n", 3, true), 12u);
  EXPECT_TRUE(library.inSubcircuitAtCut());
}

// A library with no header near the piece size (one long subcircuit) is cut
// at the first statement after it, with the subcircuit open there.
TEST(PieceCutter, LibraryWithoutHeadersNearbyFollowsEveryStatement) {
  std::string input = "T\n.SUBCKT LONG A\n";
  while (input.size() < 200 * 1000) input += "U1 AND(2) A B Y D0_GATE IO_STD\n";
  input += ".ENDS\n";
  for (const bool atEnd : {false, true}) {
    PieceCutter cutter(true);
    const std::size_t cut = cutter.findCut(input, 1000, atEnd);
    EXPECT_EQ(cut, input.find('\n', 1000) + 1);
    EXPECT_TRUE(cutter.inSubcircuitAtCut());
  }
}

}  // namespace
}  // namespace railfix
