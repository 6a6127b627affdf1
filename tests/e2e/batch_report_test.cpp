// What the batch report says at many files and where a person is needed:
// the markers left in a converted file fail the check, at most 20 marker
// lines a file in every mode, --quiet keeps only the lines that need a
// person, and a run that changes nothing leaves every directory as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

// A primitive whose third field wants "=": one marker a statement.
std::string withMarkers(int count) {
  std::string netlist = "Buffers\n";
  for (int i = 0; i < count; ++i) netlist += "U2 BUF A B DLY IO_STD IO_LEVEL 1\n";
  return netlist;
}

std::string lines(const std::string& name, int from, int count, int step, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += name + ":" + std::to_string(from + i * step) + ": " + text + "\n";
  return all;
}

TEST(BatchReport, MarkersLeftInAConvertedFileFailTheCheckWithTheirLinesAtMost20) {
  TempDir dir;
  const std::string converted = quietConversion(withMarkers(23));
  writeFile(dir.file("m.cir"), converted);
  writeFile(dir.file("clean.cir"), quietConversion(withMarkers(0) + "U1 AND(2) A B Y D0_GATE IO_STD\n"));
  const auto before = snapshot(dir.path());
  const ProgramResult check = runIn(dir, {"--check", "m.cir", "clean.cir"});
  // Each converted primitive takes three lines; its marker stands on the first.
  EXPECT_EQ(check.out, "m.cir: converted; would be skipped; 23 markers in it need mending by hand\n" +
                           lines("m.cir", 4, 20, 3, "<Expecting \"=\">") +
                           "m.cir: 3 more markers\n"
                           "clean.cir: converted; would be skipped\n"
                           "2 files: 2 already converted; 2 would be skipped as converted; 1 with markers to "
                           "mend\n");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(snapshot(dir.path()), before);

  // Without the marker file the gate passes; in place, a converted file is
  // skipped whatever it holds.
  EXPECT_EQ(runIn(dir, {"--check", "clean.cir"}).status, 0);
  const ProgramResult inPlace = runIn(dir, {"--in-place", "m.cir"});
  EXPECT_EQ(inPlace.err, "m.cir: converted; skipped\n1 file: 1 already converted; 1 skipped as converted\n");
  EXPECT_EQ(inPlace.status, 0);
}

TEST(BatchReport, EveryModeListsAtMost20MarkersOfAFileThenCountsTheRest) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "check");
    TempDir dir;
    writeFile(dir.file("m.cir"), withMarkers(25));
    const ProgramResult result = runIn(dir, {inPlace ? "--in-place" : "--check", "m.cir"});
    const std::string& report = inPlace ? result.err : result.out;
    // In place the lines are those of the converted file, checked those of
    // the file as it stands.
    const std::string expected =
        lines("m.cir", inPlace ? 4 : 2, 20, inPlace ? 3 : 1, "<Expecting \"=\">") + "m.cir: 5 more markers\n";
    EXPECT_NE(report.find("\n" + expected + "1 file: "), std::string::npos) << report;
  }
}

TEST(BatchReport, QuietListsOnlyWhatNeedsAPersonAndTheClosingCount) {
  TempDir dir;
  writeFile(dir.file("a.cir"), "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n");
  writeFile(dir.file("b.cir"), "Divider\nR1 1 2 10K\n");
  writeFile(dir.file("m.cir"), withMarkers(1));
  writeFile(dir.file("top.lib"), "Top\nX1 A B HALF\n");
  const ProgramResult result = runIn(dir, {"--in-place", "--quiet", "a.cir", "b.cir", "m.cir", "top.lib"});
  EXPECT_EQ(
      result.err,
      "m.cir: to convert; converted as a circuit (a library converts the same)\n"
      "m.cir:4: <Expecting \"=\">\n"
      "top.lib: refused: named as a library but the device X1 on line 2 stands outside any .SUBCKT; pass -l "
      "or --circuit to decide\n"
      "4 files: 2 to convert, 1 with nothing to convert; 2 converted, 1 left unchanged, 1 refused\n");
  EXPECT_EQ(result.status, 1);
}

// A file whose conversion is its own bytes gets no temporary file, nor
// does a converted file, which is skipped: a run that changes nothing
// changes no directory, not even its time stamps.
TEST(BatchReport, ARunThatChangesNothingLeavesTheDirectoryAsItWas) {
  TempDir dir;
  writeFile(dir.file("b.cir"), "Divider\nR1 1 2 10K\n");
  writeFile(dir.file("done.cir"), quietConversion("Counter\nU1 AND(2) A B Y D0_GATE IO_STD\nX1 A B SUB\n"));
  writeFile(dir.file("done.lib"),
            quietConversion("* gates\n.SUBCKT G A Y\nU1 INV A Y D0_GATE IO_STD\n.ENDS\n", true));
  writeFile(dir.file("c.cir"), "Crlf\r\nR1 1 2 10K\r\n* and a comment\r\n.TRAN 1n 1u\r\n");
  for (const char* name : {"b.cir", "c.cir"})
    ASSERT_EQ(quietConversion(readFile(dir.file(name))), readFile(dir.file(name)));
  struct stat before {};
  ASSERT_EQ(::stat(dir.path().c_str(), &before), 0);
  // A changed directory would show a later change time than this.
  ::sleep(1);
  const ProgramResult result = runIn(dir, {"--in-place", "b.cir", "c.cir", "done.cir", "done.lib"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("2 skipped as converted"), std::string::npos) << result.err;
  struct stat after {};
  ASSERT_EQ(::stat(dir.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// The temporary file made at the first difference is made for an empty
// conversion too: blank lines only convert to nothing.
TEST(BatchReport, AConversionToNothingIsWrittenAsAnEmptyFile) {
  TempDir dir;
  writeFile(dir.file("a.cir"), "\n\n  \n");
  const ProgramResult result = runIn(dir, {"--in-place", "a.cir"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(dir.file("a.cir")), "");
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), "\n\n  \n");
}

}  // namespace
}  // namespace railfix::testing
