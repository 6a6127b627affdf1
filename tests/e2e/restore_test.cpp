// --restore, the undo of --in-place, through the binary in a temporary
// directory: after --in-place it gives back every file byte for byte and
// leaves no backup; a file edited since, one without a backup, and one
// whose backup is the file itself are not restored, and every byte of both
// names stays as it was; the exact report and the exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

// A circuit whose primitive gets the global power nodes.
const std::string kCircuit =
    "Counter\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n"
    "R1 1 2 10K\n";
// The same with CR LF line ends.
const std::string kCircuitCrLf =
    "Counter\r\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\r\n"
    "R1 1 2 10K\r\n";
// A library, whose two conversions differ: the primitive takes the
// subcircuit's power pins, and the definition gains them.
const std::string kLibrary =
    "* TTL gates\n"
    ".SUBCKT 7400 A B Y\n"
    "U1 NAND(2) A B Y D0_GATE IO_STD\n"
    ".ENDS\n";
// Nothing to convert: --in-place makes no backup of it.
const std::string kUnchanged =
    "Divider\n"
    "R1 1 2 10K\n";

// Writes each file, by its name below dir.
void writeTree(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    writeFile(dir.file(name), bytes);
  }
}

// The undo: after --in-place (with the options it was given), --restore
// with the same options gives back every byte of every file, and nothing
// else stands in the tree.
TEST(Restore, AfterInPlaceGivesBackTheTreeByteForByteAndLeavesNoBackup) {
  struct Case {
    std::string label;
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
    std::string report;
  } cases[] = {
      {"circuits, LF and CR LF, in two directories",
       {},
       {{"a.cir", kCircuit}, {"crlf.cir", kCircuitCrLf}, {"sub/b.cir", kCircuit}},
       "a.cir: restored from 'a.cir.bak'\ncrlf.cir: restored from 'crlf.cir.bak'\nsub/b.cir: restored from "
       "'sub/b.cir.bak'\n3 files: 3 restored\n"},
      {"libraries with -l, another suffix",
       {"-l", "--suffix=.orig"},
       {{"ttl.lib", kLibrary}, {"ttl2.LIB", kLibrary}},
       "ttl.lib: restored from 'ttl.lib.orig'\nttl2.LIB: restored from 'ttl2.LIB.orig'\n2 files: 2 "
       "restored\n"},
      {"a library and circuits, each as its kind",
       {},
       {{"gates.lib", kLibrary}, {"top.cir", kCircuit}, {"top2.cir", kCircuitCrLf}},
       "gates.lib: restored from 'gates.lib.bak'\ntop.cir: restored from 'top.cir.bak'\ntop2.cir: restored "
       "from 'top2.cir.bak'\n3 files: 3 restored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeTree(dir, c.files);
    const auto before = snapshot(dir.path());
    std::vector<std::string> names;
    for (const auto& file : c.files) names.push_back(file.first);

    std::vector<std::string> inPlace = {"--in-place"};
    inPlace.insert(inPlace.end(), c.options.begin(), c.options.end());
    inPlace.insert(inPlace.end(), names.begin(), names.end());
    const ProgramResult converted = runIn(dir, inPlace);
    ASSERT_EQ(converted.status, 0) << converted.err;
    ASSERT_NE(snapshot(dir.path()), before) << "nothing was converted";

    std::vector<std::string> restore = {"--restore"};
    restore.insert(restore.end(), c.options.begin(), c.options.end());
    restore.insert(restore.end(), names.begin(), names.end());
    const ProgramResult restored = runIn(dir, restore);
    EXPECT_EQ(restored.status, 0);
    EXPECT_EQ(restored.err, c.report);
    EXPECT_EQ(restored.out, "");
    EXPECT_EQ(snapshot(dir.path()), before) << "the tree is not what it was, or a backup is left";
  }
}

// The undo of a walk: a directory argument stands for the files a walk of
// it takes, as for --in-place; the backups themselves and files that are
// no netlist are not taken. A file that was never converted has no backup
// to put back, and is not restored.
TEST(Restore, ADirectoryIsWalkedAsForInPlace) {
  TempDir dir;
  writeTree(dir, {{"tree/ACME.LIB", kLibrary},
                  {"tree/COUNTER.CIR", kCircuitCrLf},
                  {"tree/sub/top.cir", kCircuit},
                  {"tree/sub/plain.cir", kUnchanged},
                  {"tree/notes.txt", "not a netlist\n"}});
  const auto before = snapshot(dir.path());
  const ProgramResult converted = runIn(dir, {"--in-place", "tree"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  ASSERT_TRUE(std::filesystem::exists(dir.file("tree/ACME.LIB.bak")));
  const ProgramResult restored = runIn(dir, {"--restore", "tree"});
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.err,
            "tree/ACME.LIB: restored from 'tree/ACME.LIB.bak'\ntree/COUNTER.CIR: restored from "
            "'tree/COUNTER.CIR.bak'\ntree/sub/plain.cir: not restored: it has no backup "
            "'tree/sub/plain.cir.bak'\ntree/sub/top.cir: restored from 'tree/sub/top.cir.bak'\n4 files: 3 "
            "restored, 1 not restored\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A file that is no longer the conversion of its backup holds an edit made
// since: it is refused, and both names keep every byte; the other files go
// on. The line named is the first on which the file parts from the
// conversion, however it was edited.
TEST(Restore, AFileEditedSinceIsRefusedAndBothNamesAreLeftAsTheyAre) {
  struct Case {
    std::string label;
    std::string edited;  // the conversion of kCircuit, edited
    long line;
  } cases[] = {
      {"a line appended", quietConversion(kCircuit) + "C1 1 0 1U\n", 6},
      {"a byte changed on line 1", "counter" + quietConversion(kCircuit).substr(7), 1},
      {"cut short", quietConversion(kCircuit).substr(0, 20), 2},
      {"line ends made CR LF", "Counter\r\n" + quietConversion(kCircuit).substr(8), 1},
      {"emptied", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeTree(dir, {{"edited.cir", kCircuit}, {"other.cir", kCircuit}});
    ASSERT_EQ(runIn(dir, {"--in-place", "edited.cir", "other.cir"}).status, 0);
    writeFile(dir.file("edited.cir"), c.edited);

    const ProgramResult restored = runIn(dir, {"--restore", "edited.cir", "other.cir"});
    EXPECT_EQ(restored.status, 1);
    EXPECT_EQ(restored.err,
              "edited.cir: not restored: edited since its conversion: line " + std::to_string(c.line) +
                  " differs from the conversion of its backup 'edited.cir.bak'; both are left as "
                  "they are\nother.cir: restored from 'other.cir.bak'\n2 files: 1 restored, 1 "
                  "not restored\n");
    EXPECT_EQ(readFile(dir.file("edited.cir")), c.edited);
    EXPECT_EQ(readFile(dir.file("edited.cir.bak")), kCircuit);
    EXPECT_EQ(readFile(dir.file("other.cir")), kCircuit);
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.cir.bak")));
    EXPECT_EQ(snapshot(dir.path()).size(), 3u) << "a temporary file is left";
  }
}

// A large backup is converted in pieces on several threads, and the
// comparison stops at the same byte and names the same line as the single
// pass; unedited, the file is restored.
TEST(Restore, ABackupConvertedInPiecesGivesWhatTheSinglePassGives) {
  std::string netlist = "Big\n";
  for (int i = 0; i < 3000; ++i) {
    // In steps: GCC 12 warns wrongly of a literal + std::to_string.
    netlist += "U";
    netlist += std::to_string(i);
    netlist += " AND(2) A B Y D0_GATE IO_STD\n";
  }
  const std::string conversion = quietConversion(netlist);
  const std::size_t at = conversion.size() - 200;
  std::string edited = conversion;
  edited.insert(at, "* an edit\n");
  const long editLine = static_cast<long>(std::count(edited.begin(), edited.begin() + at, '\n')) + 1;
  for (const std::vector<std::string>& engine :
       {std::vector<std::string>{"--jobs=1"},
        std::vector<std::string>{"--jobs=4", "---parallel-above=1000", "---piece-size=300"}}) {
    SCOPED_TRACE(engine.back());
    TempDir dir;
    writeTree(dir, {{"big.cir", edited}, {"big.cir.bak", netlist}});
    std::vector<std::string> args = {"--restore", "big.cir"};
    args.insert(args.end(), engine.begin(), engine.end());
    const ProgramResult refused = runIn(dir, args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "big.cir: not restored: edited since its conversion: line " + std::to_string(editLine) +
                  " differs from the conversion of its backup 'big.cir.bak'; both are left as they "
                  "are\n1 file: 1 not restored\n");
    writeFile(dir.file("big.cir"), conversion);
    const ProgramResult restored = runIn(dir, args);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(readFile(dir.file("big.cir")), netlist);
  }
}

// What has nothing to put back, or must not be put back, is refused (or
// fails) with its reason, and the directory is left exactly as it was.
TEST(Restore, WhatCannotBeRestoredIsLeftAsItIsWithItsReason) {
  struct Case {
    std::string label;
    std::function<void(const TempDir&)> make;  // makes f.cir and what stands beside it
    std::vector<std::string> options;
    std::string report;
  } cases[] = {
      {"no backup",
       [](const TempDir& dir) { writeFile(dir.file("f.cir"), kCircuit); },
       {},
       "f.cir: not restored: it has no backup 'f.cir.bak'\n1 file: 1 not restored\n"},
      {"no backup under the suffix given",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), quietConversion(kCircuit));
         writeFile(dir.file("f.cir.bak"), kCircuit);
       },
       {"--suffix=.orig"},
       "f.cir: not restored: it has no backup 'f.cir.orig'\n1 file: 1 not restored\n"},
      // A conversion killed between the link of the backup and the rename
      // leaves the file with its old bytes under both names.
      {"the backup is the file itself",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), kCircuit);
         ASSERT_EQ(::link(dir.file("f.cir").c_str(), dir.file("f.cir.bak").c_str()), 0);
       },
       {},
       "f.cir: not restored: its backup 'f.cir.bak' is another name of the file itself (as an interrupted "
       "run "
       "leaves it), so there is nothing to put back\n1 file: 1 not restored\n"},
      {"the backup is a directory",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), quietConversion(kCircuit));
         std::filesystem::create_directory(dir.file("f.cir.bak"));
       },
       {},
       "f.cir: not restored: its backup 'f.cir.bak' is not a regular file\n1 file: 1 not restored\n"},
      {"the file is missing",
       [](const TempDir& dir) { writeFile(dir.file("f.cir.bak"), kCircuit); },
       {},
       "f.cir: failed: cannot find it: No such file or directory\n1 file: 1 failed\n"},
      // Converted as a library; restored as a circuit, as --circuit
      // forces, it is no conversion of its backup.
      {"converted as the other kind than the one forced",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), quietConversion(kLibrary, true));
         writeFile(dir.file("f.cir.bak"), kLibrary);
       },
       {"--circuit"},
       "f.cir: not restored: edited since its conversion: line 3 differs from the conversion of its backup "
       "'f.cir.bak'; both are left as they are\n1 file: 1 not restored\n"},
      {"a backup that does not convert",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), "Broken\n");
         writeFile(dir.file("f.cir.bak"), "Broken\nU2 BUF A B DLY IO_STD X={1\n");
       },
       {},
       "f.cir: not restored: its backup 'f.cir.bak' does not convert: a quoted string or an expression in "
       "braces "
       "or bars is not closed in the statement that begins on line 2; both are left as they are\n1 file: 1 "
       "not restored\n"},
      {"another hard link, without --force",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), quietConversion(kCircuit));
         writeFile(dir.file("f.cir.bak"), kCircuit);
         ASSERT_EQ(::link(dir.file("f.cir").c_str(), dir.file("g.cir").c_str()), 0);
       },
       {},
       "f.cir: not restored: it has 2 hard links, and its other names would keep the conversion; --force "
       "restores "
       "it anyway\n1 file: 1 not restored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.make(dir);
    const auto before = snapshot(dir.path());
    std::vector<std::string> args = {"--restore"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("f.cir");
    const ProgramResult restored = runIn(dir, args);
    EXPECT_EQ(restored.status, 1);
    EXPECT_EQ(restored.err, c.report);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A name that reaches no regular file is never opened: a named pipe would
// hold the run.
TEST(Restore, ANamedPipeFailsAndItsBackupStays) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("f.cir").c_str(), 0600), 0);
  writeFile(dir.file("f.cir.bak"), kCircuit);
  const ProgramResult restored = runIn(dir, {"--restore", "f.cir"});
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.err, "f.cir: failed: it is not a regular file\n1 file: 1 failed\n");
  EXPECT_EQ(readFile(dir.file("f.cir.bak")), kCircuit);
}

// A file converted as the wrong kind (forced by --circuit) is undone by a
// --restore that forces nothing: the file is the conversion of its backup
// as the other kind than its name says, and the report says so.
TEST(Restore, AFileConvertedAsTheWrongKindIsRestoredAndTheKindIsNamed) {
  TempDir dir;
  writeTree(dir, {{"ttl.lib", kLibrary}});
  const std::string asCircuit = quietConversion(kLibrary, false);
  ASSERT_NE(asCircuit, quietConversion(kLibrary, true));
  ASSERT_EQ(runIn(dir, {"--in-place", "--circuit", "ttl.lib"}).status, 0);
  ASSERT_EQ(readFile(dir.file("ttl.lib")), asCircuit);
  const ProgramResult restored = runIn(dir, {"--restore", "ttl.lib"});
  EXPECT_EQ(restored.status, 0);
  EXPECT_EQ(restored.err,
            "ttl.lib: restored from 'ttl.lib.bak'; it was its backup's conversion as a circuit\n1 file: 1 "
            "restored\n");
  EXPECT_EQ(readFile(dir.file("ttl.lib")), kLibrary);
  EXPECT_FALSE(std::filesystem::exists(dir.file("ttl.lib.bak")));
}

// The restored file is the old file itself: its permission bits and its
// modification time come back with it, and a second run finds nothing to
// restore.
TEST(Restore, TheOldFileComesBackWithItsModeAndTimeAndOnlyOnce) {
  TempDir dir;
  writeTree(dir, {{"f.cir", kCircuit}});
  ASSERT_EQ(::chmod(dir.file("f.cir").c_str(), 0640), 0);
  struct stat old {};
  ASSERT_EQ(::stat(dir.file("f.cir").c_str(), &old), 0);
  ASSERT_EQ(runIn(dir, {"--in-place", "f.cir"}).status, 0);
  ASSERT_EQ(runIn(dir, {"--restore", "f.cir"}).status, 0);
  struct stat now {};
  ASSERT_EQ(::stat(dir.file("f.cir").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
  if (targetHasPermissionBits()) {
    EXPECT_EQ(now.st_mode & 07777, 0640u);
  }

  const ProgramResult again = runIn(dir, {"--restore", "f.cir"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "f.cir: not restored: it has no backup 'f.cir.bak'\n1 file: 1 not restored\n");
  EXPECT_EQ(readFile(dir.file("f.cir")), kCircuit);
}

// --quiet lists only the files a person must look at, and the count; a
// file named twice is restored once; --force restores a file with another
// hard link, which keeps the conversion.
TEST(Restore, QuietNamesOnlyTheRefusedAndNamedTwiceIsRestoredOnce) {
  TempDir dir;
  writeTree(dir, {{"a.cir", kCircuit}, {"b.cir", kCircuit}, {"c.cir", kUnchanged}});
  const std::string conversion = quietConversion(kCircuit);
  ASSERT_EQ(runIn(dir, {"--in-place", "a.cir", "b.cir", "c.cir"}).status, 0);
  ASSERT_EQ(::link(dir.file("b.cir").c_str(), dir.file("hard.cir").c_str()), 0);

  const ProgramResult quiet = runIn(dir, {"--restore", "--quiet", "a.cir", "./a.cir", "c.cir"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err,
            "c.cir: not restored: it has no backup 'c.cir.bak'\n3 files: 1 restored, 1 not restored, 1 named "
            "twice\n");
  EXPECT_EQ(readFile(dir.file("a.cir")), kCircuit);

  const ProgramResult forced = runIn(dir, {"--restore", "--force", "b.cir", "hard.cir"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(
      forced.err,
      "b.cir: restored from 'b.cir.bak'; its other hard link keeps the conversion\nhard.cir: the same file "
      "as 'b.cir' before its restore; it keeps the conversion\n2 files: 1 restored, 1 named twice\n");
  EXPECT_EQ(readFile(dir.file("b.cir")), kCircuit);
  EXPECT_EQ(readFile(dir.file("hard.cir")), conversion);
}

// A symbolic link given as the file: its backup is not renamed over the
// link's target, in another directory; both stay as they are.
TEST(Restore, ASymbolicLinkIsNotRestoredThroughAndNothingMoves) {
  TempDir dir;
  writeTree(dir, {{"real/f.cir", kCircuit}});
  std::filesystem::create_symlink("real/f.cir", dir.file("link.cir"));
  const std::string conversion = quietConversion(kCircuit);
  ASSERT_EQ(runIn(dir, {"--in-place", "link.cir"}).status, 0);
  ASSERT_EQ(readFile(dir.file("real/f.cir")), conversion);
  // Converted through the link; what --restore must leave as it is.
  const auto before = snapshot(dir.path());
  const ProgramResult restored = runIn(dir, {"--restore", "link.cir"});
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.err,
            "link.cir: not restored: it is a symbolic link; a backup is put back only under the file's own "
            "name, beside it\n1 file: 1 not restored\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(Restore, AWrongCommandLineExitsWithTwoAndChangesNothing) {
  TempDir dir;
  writeTree(dir, {{"f.cir", quietConversion(kCircuit)}, {"f.cir.bak", kCircuit}});
  const auto before = snapshot(dir.path());
  const ProgramResult both = runIn(dir, {"--restore", "--in-place", "f.cir"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err,
            "railfix: --restore and --in-place cannot be used together\nTry 'railfix --help' for more "
            "information.\n");
  const ProgramResult none = runIn(dir, {"--restore"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "railfix: missing file operand\nTry 'railfix --help' for more information.\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace railfix::testing
