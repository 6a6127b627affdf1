// The comparison of an output with a file's own bytes, and the output passed
// on from its first difference with the equal bytes before it: whatever the
// writes, what is passed on is the whole output, or nothing when it equals
// the file.

#include "files/comparing_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix {
namespace {

struct Compared {
  bool same;
  std::string forwarded;
  bool touched;  // the other writer saw a write at all
};

class RecordingWriter final : public ByteWriter {
 public:
  bool write(const char* data, std::size_t n) override {
    touched = true;
    bytes.append(data, n);
    return true;
  }
  std::string bytes;
  bool touched = false;
};

Compared compare(const std::string& file, const std::vector<std::string>& writes,
                 ComparingWriter::Forward when) {
  testing::TempDir dir;
  testing::writeFile(dir.file("f"), file);
  FileSystem& fs = systemFileSystem();
  const Result<FileHandle> original = fs.openForReading(dir.file("f"));
  EXPECT_TRUE(original);
  RecordingWriter forward;
  ComparingWriter comparing(fs, *original, file.size(), &forward, when);
  for (const std::string& w : writes) EXPECT_TRUE(comparing.write(w.data(), w.size()));
  EXPECT_TRUE(comparing.finish());
  (void)fs.close(*original);
  return {comparing.same(), forward.bytes, forward.touched};
}

TEST(ComparingWriter, PassesOnTheWholeOutputFromItsFirstDifferenceAndNothingForTheFileItself) {
  const std::string file = "Title\nR1 1 2 3\nU1 BUF A Y D IO\n";
  struct Case {
    const char* label;
    std::vector<std::string> writes;
  } cases[] = {
      {"the file itself", {"Title\n", "R1 1 2 3\n", "U1 BUF A Y D IO\n"}},
      {"a difference in the middle of a write", {"Title\nR1 1 2 3\nU1 buf", " A Y D IO\n"}},
      {"a difference at the start", {"title\n", "R1 1 2 3\nU1 BUF A Y D IO\n"}},
      {"ending early", {"Title\n", "R1 1 2 3\n"}},
      {"going on past the end", {"Title\nR1 1 2 3\nU1 BUF A Y D IO\n", "+ more\n"}},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string output;
    for (const std::string& w : c.writes) output += w;
    const Compared lazy = compare(file, c.writes, ComparingWriter::Forward::FromTheFirstDifference);
    EXPECT_EQ(lazy.same, output == file);
    EXPECT_EQ(lazy.forwarded, output == file ? "" : output);
    EXPECT_EQ(lazy.touched, output != file);
    const Compared all = compare(file, c.writes, ComparingWriter::Forward::Everything);
    EXPECT_EQ(all.same, output == file);
    EXPECT_EQ(all.forwarded, output);
  }
}

}  // namespace
}  // namespace railfix
