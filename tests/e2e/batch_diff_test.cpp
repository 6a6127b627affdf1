// --diff through the binary: its output applied with patch -p0 and with
// git apply to a copy of the files gives byte for byte what --in-place
// gives, with LF and CR LF line ends and a last line without a line end;
// the report on standard error, the exit status of --check, and the
// colours.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sanitized_build.h"

namespace railfix::testing {
namespace {

std::string crLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Statements that change far apart and close together, with the files'
// first and last lines among them.
std::string circuit() {
  std::string text = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
  for (int i = 1; i <= 9; ++i) {
    text += 'R';
    text += std::to_string(i);
    text += " 1 2 3\n";
  }
  text += "X1 A B SUB\nR10 1 2 3\nU2 BUF A B DLY IO_STD IO_LEVEL 1\n";
  return text;
}
const std::string kLibrary =
    "* gates\n.SUBCKT G A Y\nU1 INV A Y D0_GATE IO_STD\n.ENDS\n\n.SUBCKT H A B Y\n"
    "U1 NAND(2) A B Y D0_GATE IO_STD\n.ENDS";

std::map<std::string, std::string> tree() {
  return {
      {"models/cir.cir", circuit()},
      {"models/crlf.cir", crLf(circuit())},
      {"models/open.cir", circuit() + "U3 OR(2) A B Y D0_GATE IO_STD"},  // no line end at the end
      {"models/gates.lib", kLibrary},
      {"models/gates_crlf.lib", crLf(kLibrary) + "\r\n"},
      {"models/plain.cir", "Divider\nR1 1 2 10K\n"},
      {"models/done.cir", quietConversion("T\nU1 AND(2) A B Y D0_GATE IO_STD\n")},
  };
}

std::vector<std::string> names() {
  std::vector<std::string> all;
  for (const auto& [name, bytes] : tree()) all.push_back(name);
  return all;
}

TEST(BatchDiff, AppliedWithPatchOrGitApplyItGivesWhatInPlaceWrites) {
  TempDir diffed, patched, applied, converted;
  for (const TempDir* dir : {&diffed, &patched, &applied, &converted}) {
    ASSERT_EQ(shellIn(*dir, "mkdir models"), 0);
    for (const auto& [name, bytes] : tree()) writeFile(dir->file(name), bytes);
  }
  std::vector<std::string> args = {"--diff"};
  for (const std::string& name : names()) args.push_back(name);
  const ProgramResult diff = runIn(diffed, args);
  EXPECT_EQ(diff.status, 1);
  // The report on standard error, as --check words it.
  EXPECT_NE(diff.err.find("models/gates.lib: to convert; would be converted as a library"), std::string::npos)
      << diff.err;
  EXPECT_NE(diff.err.find("7 files: "), std::string::npos) << diff.err;
  EXPECT_EQ(diff.out.find("\x1b["), std::string::npos) << "no colours into a pipe";
  EXPECT_NE(diff.out.find("--- models/crlf.cir\n+++ models/crlf.cir\n@@ -1,"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\\ No newline at end of file\n"), std::string::npos);
  EXPECT_EQ(diff.out.find("plain.cir"), std::string::npos) << "a file that stays as it is has no diff";
  EXPECT_EQ(diff.out.find("done.cir"), std::string::npos);

  writeFile(patched.file("d.patch"), diff.out);
  writeFile(applied.file("d.patch"), diff.out);
  EXPECT_EQ(shellIn(patched, "patch -p0 --batch < d.patch"), 0);
  EXPECT_EQ(shellIn(applied, "git apply -p0 d.patch"), 0);
  std::vector<std::string> inPlaceArgs = {"--in-place"};
  for (const std::string& name : names()) inPlaceArgs.push_back(name);
  ASSERT_EQ(runIn(converted, inPlaceArgs).status, 0);
  for (const std::string& name : names()) {
    SCOPED_TRACE(name);
    const std::string expected = readFile(converted.file(name));
    EXPECT_TRUE(sameBytes(readFile(patched.file(name)), expected));
    EXPECT_TRUE(sameBytes(readFile(applied.file(name)), expected));
    EXPECT_EQ(readFile(diffed.file(name)), tree()[name]) << "--diff writes no file";
  }
}

TEST(BatchDiff, NothingToConvertIsAnEmptyDiffAndExitZero) {
  TempDir dir;
  writeFile(dir.file("plain.cir"), "Divider\nR1 1 2 10K\n");
  const ProgramResult result = runIn(dir, {"--diff", "plain.cir"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "plain.cir: unchanged; nothing would be written\n"
            "1 file: 1 with nothing to convert; 1 would be left unchanged\n");
  EXPECT_EQ(result.status, 0);
}

TEST(BatchDiff, ColoursOnlyWhenAsked) {
  TempDir dir;
  writeFile(dir.file("a.cir"), "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n");
  const ProgramResult always = runIn(dir, {"--diff", "--color=always", "a.cir"});
  EXPECT_NE(always.out.find("\x1b[31m-U1 AND(2) A B Y D0_GATE IO_STD\x1b[0m\n"), std::string::npos)
      << always.out;
  EXPECT_NE(always.out.find("\x1b[32m+U1 and(2) $G_DPWR $G_DGND\x1b[0m\n"), std::string::npos) << always.out;
  for (const char* when : {"--color=never", "--color=auto"}) {
    EXPECT_EQ(runIn(dir, {"--diff", when, "a.cir"}).out.find('\x1b'), std::string::npos) << when;
  }
  const ProgramResult wrong = runIn(dir, {"--diff", "--color=sometimes", "a.cir"});
  EXPECT_EQ(wrong.err,
            "railfix: invalid argument 'sometimes' for '--color' (auto, always or never is expected)\n"
            "Try 'railfix --help' for more information.\n");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(
      runIn(dir, {"--diff", "--check", "a.cir"}).err,
      "railfix: --diff and --check cannot be used together\nTry 'railfix --help' for more information.\n");
}

// Names that would split a line, or write to the terminal: the report and
// the diff's headers quote them as git does, and patch -p0 and git apply
// read the headers as the names.
TEST(BatchDiff, ANameWithANewlineIsQuotedAndTheDiffStillApplies) {
  const std::string kNetlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
  const std::vector<std::string> names = {"a\nb.cir", "e\x1b[31mx.cir"};
  TempDir diffed, patched, applied;
  for (const TempDir* dir : {&diffed, &patched, &applied}) {
    for (const std::string& name : names) writeFile(dir->file(name), kNetlist);
  }
  const ProgramResult diff = runIn(diffed, {"--diff", names[0], names[1]});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err,
            "\"a\\nb.cir\": to convert; would be converted as a circuit (a library converts the same)\n"
            "\"e\\033[31mx.cir\": to convert; would be converted as a circuit (a library converts the same)\n"
            "2 files: 2 to convert; 2 would be converted\n");
  EXPECT_NE(diff.out.find("--- \"a\\nb.cir\"\n+++ \"a\\nb.cir\"\n@@ "), std::string::npos) << diff.out;
  EXPECT_EQ(diff.out.find('\x1b'), std::string::npos);
  writeFile(patched.file("d.patch"), diff.out);
  writeFile(applied.file("d.patch"), diff.out);
  EXPECT_EQ(shellIn(patched, "patch -p0 --batch < d.patch"), 0);
  EXPECT_EQ(shellIn(applied, "git apply -p0 d.patch"), 0);
  for (const std::string& name : names) {
    EXPECT_EQ(readFile(patched.file(name)), quietConversion(kNetlist));
    EXPECT_EQ(readFile(applied.file(name)), quietConversion(kNetlist));
  }
}

// Under a memory limit: a file of one statement 4 MB long (its markers make
// a netlist nobody writes, and keep the conversion long), which a diff
// holds whole twice (its lines and their conversion), beside a small one.
// Where the check fits and the diff does not, the diff is cut short and
// says so: 2, trouble, never the 1 of a good diff; where neither fits, 2
// for both; where both fit, the 1 of changes, and the diff applies.
TEST(BatchDiff, UnderAMemoryLimitACutDiffIsTroubleAndAWholeOneApplies) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than the limits allow";
  TempDir dir;
  std::string huge = "Huge\nU1 AND(2) A B Y D0_GATE IO_STD\n";
  for (int i = 0; i < 400000; ++i) huge += "+ N" + std::to_string(i) + "\n";
  writeFile(dir.file("huge.cir"), huge);
  writeFile(dir.file("a.cir"), "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n");
  const auto runUnder = [&](unsigned long long megabytes, const std::string& mode) {
    ProgramRun run;
    // One thread: the threads' own memory arenas would make the limits
    // depend on what ran where.
    run.args = {mode, "--jobs=1", "a.cir", "huge.cir"};
    run.workingDirectory = dir.path();
    run.limits = {{RLIMIT_AS, megabytes << 20}};
    return runRailfix(run);
  };
  const ProgramResult check = runUnder(45, "--check");
  EXPECT_EQ(check.status, 1) << check.out;
  const ProgramResult cut = runUnder(45, "--diff");
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("railfix: huge.cir: no diff: not enough memory"), std::string::npos) << cut.err;
  EXPECT_EQ(cut.out.find("huge.cir"), std::string::npos) << "no hunk of the file cut short";
  for (const std::string mode : {"--check", "--diff"}) {
    const ProgramResult starved = runUnder(20, mode);
    EXPECT_EQ(starved.status, 2) << mode << starved.err;
  }
  const ProgramResult whole = runUnder(160, "--diff");
  EXPECT_EQ(whole.status, 1) << whole.err;
  writeFile(dir.file("d.patch"), whole.out);
  TempDir converted;
  writeFile(converted.file("huge.cir"), huge);
  ASSERT_EQ(runIn(converted, {"--in-place", "huge.cir"}).status, 0);
  EXPECT_EQ(shellIn(dir, "patch -p0 --batch < d.patch"), 0);
  EXPECT_TRUE(readFile(dir.file("huge.cir")) == readFile(converted.file("huge.cir")));
}

// Memory beyond the conversion's: an 8 MB file whose every statement
// changes (one hunk, the whole file) and one whose changes are nine lines
// apart (some 40,000 hunks) are diffed under a limit that no diff holding
// a hunk whole, or a record of every hunk, fits in; both diffs apply.
TEST(BatchDiff, ALargeFileIsDiffedHoldingNoHunkWholeAndNoRecordOfEveryHunk) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than the limits allow";
  TempDir dir, converted;
  std::string one = "One\n", many = "Many\n";
  for (int i = 0; one.size() < (8 << 20); ++i) {
    const std::string n = std::to_string(i);
    one += "U" + n + " AND(2) A" + n + " B Y D0_GATE IO_STD\nR" + n + " 1 2 10K\n";
  }
  for (int i = 0; many.size() < (8 << 20); ++i) {
    const std::string n = std::to_string(i);
    many += "U" + n + " AND(2) A" + n + " B Y D0_GATE IO_STD\n";
    for (int k = 0; k < 8; ++k) many += "R" + n + "_" + std::to_string(k) + " 1 2 10K\n";
  }
  for (const TempDir* at : {&dir, &converted}) {
    writeFile(at->file("one.cir"), one);
    writeFile(at->file("many.cir"), many);
  }
  ASSERT_EQ(runIn(converted, {"--in-place", "one.cir", "many.cir"}).status, 0);
  for (const std::string name : {"one.cir", "many.cir"}) {
    SCOPED_TRACE(name);
    ProgramRun run;
    run.args = {"--diff", "--jobs=1", name};
    run.workingDirectory = dir.path();
    run.stdoutPath = dir.file(name + ".patch");
    run.limits = {{RLIMIT_AS, 24ull << 20}};
    const ProgramResult diff = runRailfix(run);
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_EQ(shellIn(dir, "patch -p0 --batch < " + name + ".patch"), 0);
    EXPECT_TRUE(readFile(dir.file(name)) == readFile(converted.file(name)));
  }
}

}  // namespace
}  // namespace railfix::testing
