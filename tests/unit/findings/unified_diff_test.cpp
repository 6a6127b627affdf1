// The unified diff as patch reads it: hunks with three lines of context,
// joined when their changes are six lines apart or less, ranges at the
// file's start and for empty sides, the last line without a line end, CR LF
// kept, and colours only when asked.

#include "findings/unified_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace railfix {
namespace {

using Lines = std::vector<std::string>;

// Segments: {old lines, new lines}, equal when both are the same.
// Planned first, then written with the plan: each hunk held until its
// end, and each written as it comes (every hunk long), alike.
std::string diffOf(const std::vector<std::pair<Lines, Lines>>& segments, DiffColors colors = {}) {
  std::string written[2];
  for (const std::size_t heldBytes : {UnifiedDiff::kHeldBytes, std::size_t{0}}) {
    std::string& out = written[heldBytes == 0 ? 1 : 0];
    StringWriter writer(out);
    UnifiedDiff planning("a.cir", writer, colors, nullptr, heldBytes);
    for (const auto& [before, after] : segments) planning.segment(before, after);
    EXPECT_TRUE(planning.finish());
    EXPECT_EQ(out, "") << "a plan writes nothing";
    EXPECT_EQ(planning.plan().longHunks.size(), heldBytes == 0 ? planning.plan().hunks : 0);
    UnifiedDiff diff("a.cir", writer, colors, &planning.plan(), heldBytes);
    for (const auto& [before, after] : segments) diff.segment(before, after);
    EXPECT_TRUE(diff.finish());
    EXPECT_EQ(diff.plan(), planning.plan());
  }
  EXPECT_EQ(written[0], written[1]) << "held and written as it comes";
  return written[0];
}

Lines numbered(int from, int to) {
  Lines lines;
  for (int i = from; i <= to; ++i) {
    std::string line = "R";
    line += std::to_string(i);
    line += '\n';
    lines.push_back(line);
  }
  return lines;
}

TEST(UnifiedDiff, HunksWithThreeLinesOfContextJoinedWhenCloseAndApartWhenNot) {
  // Changes on lines 2 and 9 (six equal lines between): one hunk.
  EXPECT_EQ(
      diffOf({{numbered(1, 1), numbered(1, 1)},
              {{"U1\n"}, {"u1\n", "+\tA\n"}},
              {numbered(3, 8), numbered(3, 8)},
              {{"U2\n"}, {"u2\n"}},
              {numbered(10, 20), numbered(10, 20)}}),
      "--- a.cir\n+++ a.cir\n"
      "@@ -1,12 +1,13 @@\n R1\n-U1\n+u1\n++\tA\n R3\n R4\n R5\n R6\n R7\n R8\n-U2\n+u2\n R10\n R11\n R12\n");
  // Seven equal lines between: two hunks.
  EXPECT_EQ(diffOf({{{"U1\n"}, {"u1\n"}}, {numbered(2, 8), numbered(2, 8)}, {{"U2\n"}, {"u2\n"}}}),
            "--- a.cir\n+++ a.cir\n"
            "@@ -1,4 +1,4 @@\n-U1\n+u1\n R2\n R3\n R4\n"
            "@@ -6,4 +6,4 @@\n R6\n R7\n R8\n-U2\n+u2\n");
}

TEST(UnifiedDiff, EmptySidesTheLastLineWithoutALineEndAndCrLf) {
  // Lines only taken away, and only added: an empty range names the line
  // before it.
  EXPECT_EQ(diffOf({{numbered(1, 1), numbered(1, 1)}, {{"\n", "\n"}, {}}}),
            "--- a.cir\n+++ a.cir\n@@ -1,3 +1 @@\n R1\n-\n-\n");
  EXPECT_EQ(diffOf({{{}, {"T\n"}}}), "--- a.cir\n+++ a.cir\n@@ -0,0 +1 @@\n+T\n");
  EXPECT_EQ(diffOf({{{"T\r\n", "U1 X"}, {"T\r\n", "u1 X\r\n"}}}),
            "--- a.cir\n+++ a.cir\n@@ -1,2 +1,2 @@\n T\r\n-U1 X\n\\ No newline at end of file\n+u1 X\r\n");
  // Nothing changed: nothing written, not even the names.
  EXPECT_EQ(diffOf({{numbered(1, 5), numbered(1, 5)}}), "");
}

// Texts that give other hunks the second time (the file changed between
// the passes) make no diff that patch could misapply: the write fails.
TEST(UnifiedDiff, TextsThatDoNotGiveThePlannedHunksFail) {
  for (const std::size_t heldBytes : {UnifiedDiff::kHeldBytes, std::size_t{0}}) {
    SCOPED_TRACE(heldBytes);
    std::string out;
    StringWriter writer(out);
    UnifiedDiff planning("a.cir", writer, {}, nullptr, heldBytes);
    planning.segment({"U1\n"}, {"u1\n"});
    ASSERT_TRUE(planning.finish());
    UnifiedDiff longer("a.cir", writer, {}, &planning.plan(), heldBytes);
    longer.segment({"U1\n", "U2\n"}, {"u1\n", "u2\n"});
    EXPECT_FALSE(longer.finish());
    UnifiedDiff none("a.cir", writer, {}, &planning.plan(), heldBytes);
    none.segment({"U1\n"}, {"U1\n"});
    EXPECT_FALSE(none.finish());
  }
  // A hunk planned short that has grown past what a diff holds.
  std::string out;
  StringWriter writer(out);
  UnifiedDiff planning("a.cir", writer, {}, nullptr, 8);
  planning.segment({"U1\n"}, {"u1\n"});
  ASSERT_TRUE(planning.finish());
  UnifiedDiff grown("a.cir", writer, {}, &planning.plan(), 8);
  grown.segment({"U1\n"}, {"u1\n", "+\tA B C D\n"});
  EXPECT_FALSE(grown.finish());
  EXPECT_EQ(out, "") << "nothing of the grown hunk";
}

TEST(UnifiedDiff, ColoursWhenAsked) {
  EXPECT_EQ(diffOf({{{"U1\n"}, {"u1\n"}}}, DiffColors{true}),
            "\x1b[1m--- a.cir\n+++ a.cir\n\x1b[0m\x1b[36m@@ -1 +1 "
            "@@\x1b[0m\n\x1b[31m-U1\x1b[0m\n\x1b[32m+u1\x1b[0m\n");
}

}  // namespace
}  // namespace railfix
