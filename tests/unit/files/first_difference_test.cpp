// Where an output first parts from a file, whatever the writes: the offset
// of the first byte that differs, its line, and the writer stopped there;
// an output that is the file itself differs nowhere.

#include "files/first_difference.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix {
namespace {

// Plain values taken from the comparison before it goes out of scope, together with its temporary
// file. The line is compared just for outputs that differ.
struct Found {
  bool same;
  bool differs;
  std::uint64_t offset;
  long line;
  std::size_t writesTaken;  // before the first that failed
};

// Feeds the writes one after another and stops at the first one refused, as a real producer would.
Found find(const std::string& file, const std::vector<std::string>& writes) {
  testing::TempDir dir;
  testing::writeFile(dir.file("f"), file);
  FileSystem& fs = systemFileSystem();
  const Result<FileHandle> original = fs.openForReading(dir.file("f"));
  EXPECT_TRUE(original);
  FirstDifference difference(fs, *original, file.size());
  std::size_t taken = 0;
  for (const std::string& w : writes) {
    // Cleared so that ECANCELED must come from this write; it marks a stop at a difference, not a
    // failed read.
    errno = 0;
    if (!difference.write(w.data(), w.size())) {
      EXPECT_EQ(errno, ECANCELED);
      break;
    }
    ++taken;
  }
  // Without this, a failure to read the file could pass for a difference.
  EXPECT_FALSE(difference.readError());
  (void)fs.close(*original);
  // Asked after the last write, because an output that ends early has had no write refused and
  // shows as different just here.
  return {difference.same(), difference.differs(), difference.offset(), difference.line(), taken};
}

TEST(FirstDifference, FindsTheFirstByteAndLineThatDifferAndStopsThere) {
  // The lines start at offsets 0, 6 and 15, and the file is 31 bytes long. So "buf" for "BUF" on
  // the third line differs at 15 + 3 = 18.
  const std::string file = "Title\nR1 1 2 3\nU1 BUF A Y D IO\n";
  struct Case {
    const char* label;
    std::vector<std::string> writes;
    bool same;
    std::uint64_t offset;
    long line;
    std::size_t writesTaken;
  } cases[] = {
      {"the file itself, in pieces", {"Tit", "le\nR1 1 2 3\n", "U1 BUF A Y D IO\n"}, true, 31, 4, 3},
      {"the file itself, at once", {file}, true, 31, 4, 1},
      {"a difference at the first byte", {"title\n", "R1 1 2 3\n"}, false, 0, 1, 0},
      {"a difference in the middle of a write", {"Title\nR1 1 2 3\nU1 buf A Y D IO\n"}, false, 18, 3, 0},
      {"a difference at the start of a later write", {"Title\n", "R1 1 2 3\n", "U2"}, false, 16, 3, 2},
      {"a difference right after a line feed", {"Title\n", "X"}, false, 6, 2, 1},
      {"ending early", {"Title\n", "R1 1 2 3\n"}, false, 15, 3, 2},
      {"going on past the end", {file, "+ more\n"}, false, 31, 4, 1},
      {"going on past the end within a write", {file + "+"}, false, 31, 4, 0},
      {"nothing written", {}, false, 0, 1, 0},
      {"CR LF for LF", {"Title\r\n"}, false, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Found found = find(file, c.writes);
    EXPECT_EQ(found.same, c.same);
    // The two answers have to be opposites even where no write was refused, as for an output
    // ending early or nothing written.
    EXPECT_EQ(found.differs, !c.same);
    EXPECT_EQ(found.offset, c.offset);
    if (!c.same) {
      EXPECT_EQ(found.line, c.line);
    }
    EXPECT_EQ(found.writesTaken, c.writesTaken);
  }
}

TEST(FirstDifference, AnEmptyFileIsAnEmptyOutputAndNothingElse) {
  EXPECT_TRUE(find("", {}).same);
  EXPECT_TRUE(find("", {""}).same);
  const Found found = find("", {"x"});
  EXPECT_FALSE(found.same);
  EXPECT_EQ(found.line, 1);
}

// Past the reads of one block: the line count goes on across them.
TEST(FirstDifference, CountsLinesAcrossBlocks) {
  std::string file;
  for (int i = 0; i < 20000; ++i) file += "R1 1 2 10K\n";  // 220,000 bytes
  std::string output = file;
  output[150000] = 'x';  // on line 150000 / 11 + 1
  const Found found = find(file, {output});
  EXPECT_FALSE(found.same);
  EXPECT_EQ(found.offset, 150000u);
  EXPECT_EQ(found.line, 150000 / 11 + 1);
  // The unchanged text shows that block boundaries by themselves do not count as differences.
  EXPECT_TRUE(find(file, {file}).same);
}

}  // namespace
}  // namespace railfix
