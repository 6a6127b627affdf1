// The interactive mode driven through the real binary's standard input, with
// a temporary directory as the working directory: the exact dialogue on
// standard error, the exit status, and where every byte of the user's files
// ends up. The converted file must be what quiet mode writes for the same
// netlist, and the backup the old file byte for byte.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kLibraryQuestion = "\nIs this a digital library? (y/n) [n]: ";
const std::string kBackupQuestion =
    "\nEnter the name of the file in which to BACKUP the original file below.\n"
    "Backup Filename: ";
const std::string kTryAgain =
    "Backup filename cannot be the same as the input filename.  Try again.\n"
    "Backup Filename: ";
const std::string kReplaceQuestion = "Backup file already exists...replace it? (y/n) [y]: ";
const std::string kLibraryNote =
    "\nNOTE: Analog/Digital Interface subcircuits (AtoDxx or DtoAxx) will not be\n"
    "converted correctly.  These subcircuits have new parameters which are not\n"
    "added by this program.  If your circuit or library contains interface\n"
    "subcircuit definitions, see the top of BRIDGES.LIB for information concerning\n"
    "the new interface subcircuit format.\n";
const std::string kComplete = "\nConversion complete.\n";

// The summary's warning of an answer to the library question that the
// netlist's content contradicts.
std::string kindWarning(const std::string& answered, const std::string& content, const std::string& reason) {
  return "\nWarning: this file was converted as " + answered + ", but it reads as " + content + ":\n" +
         reason + ".\nIf it is " + content +
         ", put the original back from the backup and convert\n"
         "it again with the other answer to the library question.\n";
}

// Converts differently as a circuit and as a library: the subcircuit gains
// optional pins and the call passes the power nodes on only in a library.
const std::string kNetlist =
    "Half adder\n"
    ".SUBCKT HALF A B S C\n"
    "U1 NAND(2) A B S D0_GATE IO_STD\n"
    "U2 OR(2) A B C D0_GATE IO_STD\n"
    ".ENDS\n"
    "X1 IN1 IN2 SUM CARRY HALF\n"
    ".END\n";
// What the summary says when kNetlist is converted as a library.
const std::string kNetlistReadsAsCircuit =
    kindWarning("a library", "a circuit", "the device X1 on line 6 stands outside any .SUBCKT");

mode_t permissionsOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return static_cast<mode_t>(-1);
  return info.st_mode & 0777;
}

// The rest of standard error after the expected text: exactly one line of
// the program's own diagnostic.
void expectOneDiagnosticAfter(const std::string& err, const std::string& expected) {
  ASSERT_EQ(err.substr(0, expected.size()), expected) << err;
  const std::string rest = err.substr(expected.size());
  EXPECT_EQ(rest.rfind("railfix: ", 0), 0u) << rest;
  EXPECT_GT(rest.size(), std::string("railfix: \n").size()) << rest;
  EXPECT_EQ(rest.find('\n'), rest.size() - 1) << "one line expected: " << rest;
}

// One temporary directory as the program's working directory; every name the
// answers give is relative to it, so nothing outside it is touched.
class Workspace {
 public:
  ProgramResult answer(const std::string& answers, std::vector<std::string> args = {}) const {
    ProgramRun run;
    run.args = std::move(args);
    run.input = answers;
    run.workingDirectory = dir_.path();
    return runRailfix(run);
  }

  void put(const std::string& name, const std::string& bytes, mode_t permissions = 0644) const {
    writeFile(path(name), bytes);
    ASSERT_EQ(::chmod(path(name).c_str(), permissions), 0);
  }

  std::string read(const std::string& name) const { return readFile(path(name)); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  std::map<std::string, std::string> contents() const { return snapshot(dir_.path()); }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& [name, entry] : contents()) all.push_back(name);
    return all;
  }

 private:
  TempDir dir_;
};

class Interactive : public ::testing::Test {
 protected:
  // The permission bits of a converted file must not depend on the umask.
  void SetUp() override { previousUmask_ = ::umask(022); }
  void TearDown() override { ::umask(previousUmask_); }

  const std::string asCircuit = quietConversion(kNetlist, false);
  const std::string asLibrary = quietConversion(kNetlist, true);

 private:
  mode_t previousUmask_ = 0;
};

TEST_F(Interactive, ConvertsTheFileInPlaceAndKeepsTheOldOneAsBackup) {
  ASSERT_NE(asCircuit, kNetlist);
  ASSERT_NE(asLibrary, asCircuit);

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string file;
    std::string backup;
    mode_t permissions;
    std::string answers;
    bool library;
  };
  const std::vector<Case> cases = {
      {"circuit", {}, "counter.cir", "counter.bak", 0600, "counter.cir\nn\ncounter.bak\n", false},
      {"library", {}, "gates.lib", "gates.old", 0664, "gates.lib\ny\ngates.old\n", true},
      {"blanks around the answers",
       {},
       "gates.lib",
       "gates.old",
       0640,
       "  gates.lib\t\n \tY  \n gates.old \n",
       true},
      {"CR LF line ends", {}, "gates.lib", "gates.old", 0644, "gates.lib\r\ny\r\ngates.old\r\n", true},
      {"last answer without a line feed", {}, "a.cir", "a.bak", 0644, "a.cir\nn\na.bak", false},
      {"-l asks no library question", {"-l"}, "gates.lib", "gates.old", 0664, "gates.lib\ngates.old\n", true},
      {"backup in another directory", {}, "a.cir", "old/a.cir", 0600, "a.cir\nn\nold/a.cir\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Workspace ws;
    ASSERT_TRUE(fs::create_directory(ws.path("old")));
    ws.put(c.file, kNetlist, c.permissions);

    const ProgramResult result = ws.answer(c.answers, c.args);

    const bool libraryOption = !c.args.empty();
    EXPECT_EQ(result.err, kBanner + (libraryOption ? "" : kLibraryQuestion) + kBackupQuestion +
                              (c.library ? kLibraryNote : "") + kComplete +
                              (c.library ? kNetlistReadsAsCircuit : ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ws.read(c.backup), kNetlist);
    EXPECT_EQ(ws.read(c.file), c.library ? asLibrary : asCircuit);
    if (targetHasPermissionBits()) {
      EXPECT_EQ(permissionsOf(ws.path(c.file)), c.permissions);
      EXPECT_EQ(permissionsOf(ws.path(c.backup)), c.permissions);
    }
    std::vector<std::string> expected{"old", c.file, c.backup};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.names(), expected);
  }
}

// Answers are read whole: names far longer than any fixed buffer.
TEST_F(Interactive, ReadsLongNamesWhole) {
  const Workspace ws;
  std::string directory;
  for (int depth = 0; depth < 20; ++depth) directory += "directory_of_depth_" + std::to_string(depth) + "/";
  ASSERT_GT(directory.size(), 400u);
  ASSERT_TRUE(fs::create_directories(ws.path(directory)));
  const std::string file = directory + "counter.cir";
  const std::string backup = directory + "counter.cir.backup";
  ws.put(file, kNetlist);

  const ProgramResult result = ws.answer(file + "\nn\n" + backup + "\n");

  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ws.read(backup), kNetlist);
  EXPECT_EQ(ws.read(file), asCircuit);
}

// A backup name that is the file itself, by its own name in any letter case
// or by another path to the same file, is refused and asked again; the next
// name is taken.
TEST_F(Interactive, RefusesABackupNameThatReachesTheFileItself) {
  const std::vector<std::vector<std::string>> refusedRuns = {
      {"counter.cir"},        {"COUNTER.CIR"}, {"Counter.Cir"}, {"./counter.cir"},
      {"sub/../counter.cir"}, {"hard.cir"},    {"soft.cir"},    {"COUNTER.CIR", "hard.cir", "./soft.cir"},
  };
  for (const auto& refused : refusedRuns) {
    const Workspace ws;
    ws.put("counter.cir", kNetlist);
    ASSERT_TRUE(fs::create_directory(ws.path("sub")));
    fs::create_hard_link(ws.path("counter.cir"), ws.path("hard.cir"));
    fs::create_symlink("counter.cir", ws.path("soft.cir"));
    std::string answers = "counter.cir\nn\n";
    std::string expected = kBanner + kLibraryQuestion + kBackupQuestion;
    for (const std::string& name : refused) {
      answers += name + "\n";
      expected += kTryAgain;
    }
    SCOPED_TRACE(answers);

    const ProgramResult result = ws.answer(answers + "counter.bak\n");

    EXPECT_EQ(result.err, expected + kComplete);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ws.read("counter.bak"), kNetlist);
    EXPECT_EQ(ws.read("hard.cir"), kNetlist);
    EXPECT_EQ(ws.read("counter.cir"), asCircuit);
    EXPECT_EQ(fs::read_symlink(ws.path("soft.cir")), "counter.cir");
    EXPECT_EQ(ws.names(),
              (std::vector<std::string>{"counter.bak", "counter.cir", "hard.cir", "soft.cir", "sub"}));
  }
}

// Answers mean what they say. At the library question an answer beginning
// with y means a library, anything else a circuit. At the replace question
// an empty answer or one beginning with y means yes, one beginning with n
// no, and anything else asks again; the end of the input replaces nothing.
// A carriage return ending an answer is not part of it.
TEST_F(Interactive, AnswersMeanWhatTheySay) {
  struct LibraryCase {
    std::string reply;
    bool library;
  };
  const std::vector<LibraryCase> libraryCases = {
      {"y", true},   {"Y", true},  {"yes", true}, {"YES", true}, {" Yep ", true},
      {"y\r", true}, {"n", false}, {"N", false},  {"no", false}, {"", false},
      {"\r", false}, {"x", false}, {"1", false},  {"ja", false},
  };
  for (const LibraryCase& c : libraryCases) {
    SCOPED_TRACE("library answer \"" + c.reply + "\"");
    const Workspace ws;
    ws.put("counter.cir", kNetlist);

    const ProgramResult result = ws.answer("counter.cir\n" + c.reply + "\ncounter.bak\n");

    EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + (c.library ? kLibraryNote : "") +
                              kComplete + (c.library ? kNetlistReadsAsCircuit : ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ws.read("counter.cir"), c.library ? asLibrary : asCircuit);
    EXPECT_EQ(ws.read("counter.bak"), kNetlist);
  }

  const std::string oldBackup = "an older backup\n";
  struct ReplaceCase {
    std::string replies;
    int questions;  // how often the question is asked
    bool replaced;
  };
  const std::vector<ReplaceCase> replaceCases = {
      {"\n", 1, true},     {"y\n", 1, true},       {"Y\n", 1, true},
      {"yes\n", 1, true},  {" Yes \n", 1, true},   {"\r\n", 1, true},
      {"y\r\n", 1, true},  {"n\n", 1, false},      {"N\n", 1, false},
      {"no\n", 1, false},  {"No way\n", 1, false}, {"n\r\n", 1, false},
      {"x\ny\n", 2, true}, {"maybe\n\n", 2, true}, {"ok\nsure\nn\n", 3, false},
      {"", 1, false},      {"x\n", 2, false},  // the end of the input replaces nothing
  };
  for (const ReplaceCase& c : replaceCases) {
    SCOPED_TRACE("replies \"" + c.replies + "\"");
    const Workspace ws;
    ws.put("counter.cir", kNetlist, 0640);
    ws.put("counter.bak", oldBackup, 0600);
    const auto before = ws.contents();

    const ProgramResult result = ws.answer("counter.cir\nn\ncounter.bak\n" + c.replies);

    std::string dialogue = kBanner + kLibraryQuestion + kBackupQuestion;
    for (int i = 0; i < c.questions; ++i) dialogue += kReplaceQuestion;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    if (c.replaced) {
      EXPECT_EQ(result.err, dialogue + kComplete);
      EXPECT_EQ(ws.read("counter.bak"), kNetlist);
      EXPECT_EQ(ws.read("counter.cir"), asCircuit);
      if (targetHasPermissionBits()) {
        EXPECT_EQ(permissionsOf(ws.path("counter.bak")), 0640u);
        EXPECT_EQ(permissionsOf(ws.path("counter.cir")), 0640u);
      }
      EXPECT_EQ(ws.names(), (std::vector<std::string>{"counter.bak", "counter.cir"}));
    } else {
      EXPECT_EQ(result.err, dialogue);
      EXPECT_EQ(ws.contents(), before);
    }
  }
}

// An empty answer to the file or backup name, or the end of the input at any
// question, ends the program before anything is changed.
TEST_F(Interactive, EndsOnAnEmptyAnswerWithoutTouchingAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string answers;
    std::string dialogue;
  };
  const std::string toBackup = kBanner + kLibraryQuestion + kBackupQuestion;
  const std::vector<Case> cases = {
      {{}, "", kBanner},
      {{}, "\n", kBanner},
      {{}, " \t \n", kBanner},
      {{}, "counter.cir\nn\n\n", toBackup},
      {{}, "counter.cir\nn\n", toBackup},
      {{}, "counter.cir\n", kBanner + kLibraryQuestion},
      {{}, "counter.cir\nn\nCOUNTER.CIR\n\n", toBackup + kTryAgain},
      {{}, "counter.cir\nn\nCOUNTER.CIR\n", toBackup + kTryAgain},
      {{"-l"}, "counter.cir\n\n", kBanner + kBackupQuestion},
      {{"-l"}, "counter.cir\n", kBanner + kBackupQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answers \"" + c.answers + "\"" + (c.args.empty() ? "" : " with -l"));
    const Workspace ws;
    ws.put("counter.cir", kNetlist);
    const auto before = ws.contents();

    const ProgramResult result = ws.answer(c.answers, c.args);

    EXPECT_EQ(result.err, c.dialogue);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ws.contents(), before);
  }
}

// Every failure before the conversion says what failed, adds one line of
// its own with the reason, exits with 1, and leaves every file as it was.
TEST_F(Interactive, FailsBeforeConvertingWithEveryFileAsItWas) {
  const std::string toBackup = kBanner + kLibraryQuestion + kBackupQuestion;
  struct Case {
    std::string answers;
    std::string messages;
  };
  const std::vector<Case> cases = {
      {"missing.cir\n", kBanner + "Error: Unable to find \"missing.cir\"\n"},
      {"empty.cir\n", kBanner + "Error: Unable to find \"empty.cir\"\n"},
      {"folder\n", kBanner + "Error: Unable to find \"folder\"\n"},
      {"counter.cir\nn\nnodir/counter.bak\n",
       toBackup + "\nError: Unable to create backup file \"nodir/counter.bak\"\n"
                  "       Check for invalid filename.\n"},
      {"counter.cir\nn\nfolder/\n", toBackup + "\nError: Unable to create backup file \"folder/\"\n"
                                               "       Check for invalid filename.\n"},
      {"counter.cir\nn\ncounter.cir/counter.bak\n",
       toBackup + "\nError: Unable to create backup file \"counter.cir/counter.bak\"\n"
                  "       Check for invalid filename.\n"},
      // An existing backup that cannot be removed: a directory with a file in it.
      {"counter.cir\nn\nfolder\ny\n",
       toBackup + kReplaceQuestion + "Error: Unable to delete \"folder\"...program aborting\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answers \"" + c.answers + "\"");
    const Workspace ws;
    ws.put("counter.cir", kNetlist);
    ws.put("empty.cir", "");
    ASSERT_TRUE(fs::create_directory(ws.path("folder")));
    ws.put("folder/inside.cir", kNetlist);
    const auto before = ws.contents();

    const ProgramResult result = ws.answer(c.answers);

    expectOneDiagnosticAfter(result.err, c.messages);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ws.contents(), before);
  }
}

// A conversion that cannot be completed changes nothing: the file keeps its
// bytes, no backup is made and an old one is not replaced, no temporary file
// is left, and the user is told what failed and that the file is unchanged.
// An unclosed expression ends the run with the message that quiet mode
// writes into the output, on standard error instead, since that output is
// thrown away; a full disk is a write error.
TEST_F(Interactive, AFailedConversionChangesNothing) {
  const std::string unclosed = "Title\nU1 AND(2) A B Y D0_GATE IO_STD\n.MODEL M UADC(tpd=\"5)\n";
  std::string large = "Title\n";
  while (large.size() < 64 * 1024) large += "U1 AND(2) A B Y D0_GATE IO_STD\n";
  const std::string unchanged = "railfix: \"counter.cir\" is unchanged; no backup was made\n";
  struct Case {
    const char* label;
    std::string netlist;
    long long fileSizeLimit;
    std::string err;  // after the dialogue
  };
  const std::vector<Case> cases = {
      {"unclosed expression", unclosed, -1,
       "End of expression or string not found...aborting.\n"
       "railfix: a quoted string or an expression in braces or bars is not closed in the statement that "
       "begins on "
       "line 3\n" +
           unchanged},
      {"file too large", large, 16 * 1024,
       "railfix: error writing the output: " + std::string(std::strerror(EFBIG)) + "\n" + unchanged},
  };
  for (const Case& c : cases) {
    for (const bool oldBackup : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (oldBackup ? ", replacing a backup" : ""));
      const Workspace ws;
      ws.put("counter.cir", c.netlist);
      if (oldBackup) ws.put("counter.bak", "an older backup\n");
      const auto before = ws.contents();

      ProgramRun run;
      run.input = std::string("counter.cir\nn\ncounter.bak\n") + (oldBackup ? "y\n" : "");
      run.workingDirectory = ws.path("");
      run.fileSizeLimit = c.fileSizeLimit;
      const ProgramResult result = runRailfix(run);

      EXPECT_EQ(result.err,
                kBanner + kLibraryQuestion + kBackupQuestion + (oldBackup ? kReplaceQuestion : "") + c.err);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(ws.contents(), before);
    }
  }
}

// A tmpfs of 64 KB holds the netlist but not its conversion as well. Root
// may mount one; elsewhere the test is skipped (the case above fills a file
// to its size limit instead).
TEST_F(Interactive, AFullFileSystemChangesNothing) {
  TempDir mountPoint;
  if (::mount("railfix-test", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    const std::string& path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint.path()};
  std::string netlist = "Title\n";
  while (netlist.size() < 36 * 1024) netlist += "U1 AND(2) A B Y D0_GATE IO_STD\n";
  writeFile(mountPoint.file("counter.cir"), netlist);
  const auto before = snapshot(mountPoint.path());

  ProgramRun run;
  run.input = "counter.cir\nn\ncounter.bak\n";
  run.workingDirectory = mountPoint.path();
  const ProgramResult result = runRailfix(run);

  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion +
                            "railfix: error writing the output: " + std::strerror(ENOSPC) +
                            "\nrailfix: \"counter.cir\" is unchanged; no backup was made\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(snapshot(mountPoint.path()), before);
}

// A symbolic link given as the file is followed: its target is converted in
// place, the link stays the same link, and the backup goes where the user
// named it.
TEST_F(Interactive, ConvertsTheTargetOfASymbolicLinkAndKeepsTheLink) {
  struct Case {
    std::string file;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
  };
  const std::vector<Case> cases = {
      {"link.cir", {{"link.cir", "real/counter.cir"}}},
      {"link.cir", {{"link.cir", "real/step.cir"}, {"real/step.cir", "counter.cir"}}},
      {"other/link.cir", {{"other/link.cir", "../real/counter.cir"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.links.front().second);
    const Workspace ws;
    ASSERT_TRUE(fs::create_directory(ws.path("real")));
    ASSERT_TRUE(fs::create_directory(ws.path("other")));
    ws.put("real/counter.cir", kNetlist, 0640);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, ws.path(name));

    const ProgramResult result = ws.answer(c.file + "\nn\ncounter.bak\n");

    EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ws.read("real/counter.cir"), asCircuit);
    EXPECT_EQ(permissionsOf(ws.path("real/counter.cir")), 0640u);
    EXPECT_EQ(ws.read("counter.bak"), kNetlist);
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(ws.path(name))) << name;
      EXPECT_EQ(fs::read_symlink(ws.path(name)), target);
    }
    std::vector<std::string> expected{"counter.bak", "other", "real", "real/counter.cir"};
    for (const auto& link : c.links) expected.push_back(link.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.names(), expected);
  }
}

// Run by root on a file of another user's, the converted file keeps the
// owner, the group and the permission bits; the backup is the old file
// itself.
TEST_F(Interactive, KeepsTheOwnerGroupAndPermissionsOfAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  const Workspace ws;
  ws.put("counter.cir", kNetlist, 0604);
  ASSERT_EQ(::chown(ws.path("counter.cir").c_str(), nobody, nogroup), 0);

  const ProgramResult result = ws.answer("counter.cir\nn\ncounter.bak\n");

  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ws.read("counter.cir"), asCircuit);
  for (const std::string name : {"counter.cir", "counter.bak"}) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(::stat(ws.path(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nogroup);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
  }
}

// A file in a directory the user may not write to: the temporary file
// cannot be made beside it, and the message ends, as every failure before
// the backup does, by saying that nothing changed.
TEST_F(Interactive, ADirectoryWithoutWriteAccessChangesNothingAndSaysSo) {
  const Workspace ws;
  ASSERT_TRUE(fs::create_directory(ws.path("ro")));
  writeFile(ws.path("ro/counter.cir"), kNetlist);
  ASSERT_EQ(::chmod(ws.path("ro/counter.cir").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(ws.path("").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(ws.path("ro").c_str(), 0555), 0);

  ProgramRun run;
  run.input = "ro/counter.cir\nn\ncounter.bak\n";
  run.workingDirectory = ws.path("");
  run.asNobody = true;  // permission bits do not stop root
  const ProgramResult result = runRailfix(run);
  ASSERT_EQ(::chmod(ws.path("ro").c_str(), 0755), 0);

  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion +
                            "\nError: Unable to open output file \"ro/counter.cir\"\n"
                            "railfix: cannot create a temporary file in the directory \"ro/\": " +
                            std::strerror(EACCES) +
                            "\nrailfix: \"ro/counter.cir\" is unchanged; no backup was made\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ws.read("ro/counter.cir"), kNetlist);
  EXPECT_EQ(ws.names(), (std::vector<std::string>{"ro", "ro/counter.cir"}));
}

// A user who may not give the converted file the old owner still converts
// it: the new file is theirs, with the old permission bits. Here nobody
// converts root's file in a directory open to everyone, where the kernel
// refuses nobody a hard link to root's file, so the file is renamed to the
// backup instead.
TEST_F(Interactive, AnOwnerThatCannotBeKeptIsLeftSilently) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const Workspace ws;
  ws.put("counter.cir", kNetlist, 0644);
  ASSERT_EQ(::chmod(ws.path("").c_str(), 0777), 0);

  ProgramRun run;
  run.input = "counter.cir\nn\ncounter.bak\n";
  run.workingDirectory = ws.path("");
  run.asNobody = true;
  const ProgramResult result = runRailfix(run);

  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ws.read("counter.cir"), asCircuit);
  EXPECT_EQ(ws.read("counter.bak"), kNetlist);
  struct stat converted {};
  struct stat backup {};
  ASSERT_EQ(::stat(ws.path("counter.cir").c_str(), &converted), 0);
  ASSERT_EQ(::stat(ws.path("counter.bak").c_str(), &backup), 0);
  EXPECT_EQ(converted.st_uid, 65534u);
  EXPECT_EQ(converted.st_mode & 07777, 0644u);
  EXPECT_EQ(backup.st_uid, 0u);
  EXPECT_EQ(ws.names(), (std::vector<std::string>{"counter.bak", "counter.cir"}));
}

// SIGINT, SIGTERM or SIGHUP while the conversion is being written: the
// temporary file is removed, the file is as it was, no backup is made, and
// the program ends by the signal.
TEST_F(Interactive, AnInterruptedConversionLeavesNothingBehind) {
  std::string netlist = "Title\n";
  while (netlist.size() < 20 * 1024 * 1024) netlist += "U1 AND(2) A B Y D0_GATE IO_STD\nX1 A B SUB\n";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const Workspace ws;
    ws.put("big.cir", netlist);
    ProgramRun run;
    run.input = "big.cir\nn\nbig.bak\n";
    run.workingDirectory = ws.path("");
    StartedProgram program(run);
    // Signal as soon as the temporary file is there.
    bool started = false;
    for (int i = 0; i < 20000 && !started; ++i) {
      for (const auto& entry : fs::directory_iterator(ws.path(""))) {
        started = started || entry.path().filename().string().rfind(".big.cir.railfix-", 0) == 0;
      }
      if (!started) ::usleep(100);
    }
    ASSERT_TRUE(started) << "no temporary file appeared";
    ASSERT_EQ(::kill(program.pid(), signal), 0);

    const ProgramResult result = program.wait();

    EXPECT_EQ(result.status, 128 + signal);
    EXPECT_EQ(ws.names(), std::vector<std::string>{"big.cir"});
    EXPECT_TRUE(ws.read("big.cir") == netlist) << "the file has changed";  // not printed: 20 MB
  }
}

// After the conversion the user learns how many markers the output holds and
// on which lines of it (the first ten); before it, that the netlist may have
// been converted already. Neither changes the converted text.
TEST_F(Interactive, TellsWhichOutputLinesHoldMarkers) {
  std::string netlist = "Markers\nN1 IN 0 1 DIN FILE x\nX1 A SUB PARAMS W=1\n";
  for (int i = 0; i < 10; ++i) netlist.append("U").append(std::to_string(i)).append(" BUF A Y D IO X 1\n");
  const Workspace ws;
  ws.put("m.cir", netlist);
  const std::string conversion = quietConversion(netlist, false);

  const ProgramResult result = ws.answer("m.cir\nn\nm.bak\n");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ws.read("m.cir"), conversion);
  // Output lines: 1 title, 2 the N device, 3-4 the call, then three lines a primitive.
  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete +
                            "\n12 markers of unexpected syntax were written into \"m.cir\".\n"
                            "Look at these lines before simulating:\n"
                            "  line 2: <Expecting \"=\">\n"
                            "  line 4: <Expecting \":\">\n"
                            "  line 7: <Expecting \"=\">\n"
                            "  line 10: <Expecting \"=\">\n"
                            "  line 13: <Expecting \"=\">\n"
                            "  line 16: <Expecting \"=\">\n"
                            "  line 19: <Expecting \"=\">\n"
                            "  line 22: <Expecting \"=\">\n"
                            "  line 25: <Expecting \"=\">\n"
                            "  line 28: <Expecting \"=\">\n"
                            "  and 2 more\n");
}

TEST_F(Interactive, CountsOutputLinesOfCrLfFilesAndSubcircuitMarkers) {
  const std::string netlist = "T\r\n* c\r\n.SUBCKT S A\r\n+ PARAMS W 1 2\r\n";
  const Workspace ws;
  ws.put("s.lib", netlist);
  const std::string conversion = quietConversion(netlist, true);

  const ProgramResult result = ws.answer("s.lib\nY\ns.bak\n");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ws.read("s.lib"), conversion);
  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kLibraryNote + kComplete +
                            "\n2 markers of unexpected syntax were written into \"s.lib\".\n"
                            "Look at these lines before simulating:\n"
                            "  line 5: (Expecting \":\")\n"
                            "  line 5: (Expecting \"=\")\n");
}

// After the marker summary the user learns what the conversion could not do
// right, each with the line of the converted file to look at: interface
// subcircuits to finish by hand, converted text the simulator will not see
// behind a comment, a library whose first line is no title, old Macintosh
// line ends. The converted text is what quiet mode writes; quiet mode says
// none of it.
TEST_F(Interactive, TellsWhatTheConversionCouldNotFinish) {
  // Output lines in a library; in a circuit file the headers take one line
  // each, not two: BRIDGE on 6, dtoa_x on 10.
  const std::string interfaces =
      "Bridges\n"                           // 1
      ".SUBCKT AtoD_STD A D\n"              // 2: by its name
      "R1 A 0 1k\n"                         // 4
      ".ENDS\n"                             // 5, 6
      ".subckt BRIDGE A D\n"                // 7: by its output device
      "O1 A 0 DO74 DGTLNET=D IO_STD\n"      // 9
      ".ENDS\n"                             // 10, 11
      ".SUBCKT dtoa_x D A\n.ENDS\n"         // 12: by its name, any case
      ".SUBCKT PLAIN A Y\n.ENDS\n"          // not one
      "N1 A 0 1 DIN74 DGTLNET=A IO_STD\n";  // outside any definition
  const std::string interfaceSummary =
      "\nThese interface subcircuits in \"f\" take new parameters since release\n"
      "4.05 that this program does not add. Add them by hand, as BRIDGES.LIB shows:\n"
      "  line 2: AtoD_STD\n"
      "  line 7: BRIDGE (holds digital input or output devices)\n"
      "  line 12: dtoa_x\n";
  const std::string commentSummary =
      "\nOn these lines of \"f\", converted text stands behind a comment\n"
      "where the simulator ignores it. Move each comment to the end of its line:\n"
      "  line 3\n"
      "  line 6\n";
  struct Case {
    const char* label;
    bool library;
    std::string netlist;
    std::string summary;  // after "Conversion complete."
  };
  const std::vector<Case> cases = {
      {"interface subcircuits in a library", true, interfaces,
       interfaceSummary +
           kindWarning("a library", "a circuit", "the device N1 on line 12 stands outside any .SUBCKT")},
      {"interface subcircuits in a circuit file", false, interfaces,
       "\nThese interface subcircuits in \"f\" take new parameters since release\n"
       "4.05 that this program does not add. Add them by hand, as BRIDGES.LIB shows:\n"
       "  line 2: AtoD_STD\n"
       "  line 6: BRIDGE (holds digital input or output devices)\n"
       "  line 10: dtoa_x\n"},
      {"a library without interface subcircuits", true,
       "Gates\n.SUBCKT 74LS00 A B Y\nU1 NAND(2) A B Y D0_GATE IO_STD\n.ENDS\n.SUBCKT ATO A\n.ENDS\n", ""},
      {"converted text behind a comment", true,
       "Library\n"
       "X1 A B SUB\n"
       ".SUBCKT SUB A ;note\n"      // output 3: .subckt SUB  A ;NOTE DPWR DGND
       "U1 AND(2) A B Y D IO ;c\n"  // output 4 to 6: the field behind ;c on 6
       "+ IO_LEVEL=1\n"
       ".ENDS\n"
       ".SUBCKT OTHER A ;note\n"  // its optional pins go on a line of their own
       ".ENDS\n",
       kindWarning("a library", "a circuit", "the device X1 on line 2 stands outside any .SUBCKT") +
           commentSummary},
      {"a library that opens with a .SUBCKT", true, ".SUBCKT FIRST A Y\nU1 BUF A Y D0_GATE IO_STD\n.ENDS\n",
       "\nWarning: the first line of this library is a .SUBCKT statement. It was copied\n"
       "as the title line and not converted, so the primitives of that subcircuit got\n"
       "the global power nodes. Put a title line above it in the original and convert\n"
       "that again.\n"},
      {"a library that opens with a .MODEL", true, "  .model D0_GATE ugate\n.SUBCKT S A\n.ENDS\n",
       "\nWarning: the first line of this library is a .MODEL statement. It was copied\n"
       "as the title line and not converted. Put a title line above it in the original\n"
       "and convert that again.\n"},
      {"a circuit file that opens with a .SUBCKT", false,
       ".SUBCKT FIRST A Y\nU1 BUF A Y D0_GATE IO_STD\n.ENDS\n", ""},
      {"old Macintosh line ends", false, "Counter\rU1 AND(2) A B Y D0_GATE IO_STD\r.END\r",
       "\nWarning: this file has carriage returns but no line feeds (old Macintosh line\n"
       "ends). It was read as one title line, and nothing was converted. Change its\n"
       "line ends to line feeds in the original and convert that again.\n"},
      {"CR LF line ends", false, "Counter\r\nU1 AND(2) A B Y D0_GATE IO_STD\r\n.END\r\n", ""},
      {"a stray carriage return", false, "Title a\rb\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Workspace ws;
    ws.put("f", c.netlist);
    const std::string conversion = quietConversion(c.netlist, c.library);

    const ProgramResult result = ws.answer(std::string("f\n") + (c.library ? "y" : "n") + "\nf.bak\n");

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + (c.library ? kLibraryNote : "") +
                              kComplete + c.summary);
    EXPECT_EQ(ws.read("f"), conversion);
    EXPECT_EQ(ws.read("f.bak"), c.netlist);

    ProgramRun quiet;
    quiet.args = c.library ? std::vector<std::string>{"-l", "-q"} : std::vector<std::string>{"-q"};
    quiet.input = c.netlist;
    EXPECT_EQ(runRailfix(quiet).err, "");
  }
}

// The warning follows the statements the conversion gives power nodes, as
// the batch modes classify them: only a statement that carries them already
// where the conversion would put them is a sign of a conversion before.
TEST_F(Interactive, WarnsWhenAStatementCarriesThePowerNodesItWouldGetAlready) {
  const std::string warning =
      "\nWarning: this netlist already names digital power nodes ($G_DPWR, $G_DGND,\n"
      "or DPWR and DGND pins), first in the statement on line ";
  const std::string advice = ".\nIf it has been converted before, converting it again adds them twice.\n";
  // The answers that the content contradicts are told after the summary.
  const std::string readsAsLibrary =
      kindWarning("a circuit", "a library", "its one .SUBCKT definition, on line 2, holds every device");
  const auto readsAsCircuit = [](const char* device) {
    return kindWarning("a library", "a circuit",
                       "the device " + std::string(device) + " on line 2 stands outside any .SUBCKT");
  };
  struct Case {
    std::string netlist;
    bool library;
    long line;         // 0: no warning
    std::string kind;  // the warning about the kind, if any
  } cases[] = {
      {"T $G_DPWR\n* $G_DPWR in a comment line\nR1 1 2 3 ; DPWR DGND\nU1 BUF A Y D IO\n", false, 0, ""},
      {"T\nR1 DPWR DGND 1k\nX2 A $G_DPWR $G_DGND SUB\n", false, 0, ""},  // neither gets power nodes
      {"T\nR1 1 2 3\n\nU1 BUF $g_dpwr\n+ $G_DGND D IO\n", false, 4, ""},
      {"T\n.SUBCKT S A B\n+ DPWR DGND\n.ENDS\n", false, 0, readsAsLibrary},  // a circuit's header gets none
      {"T\n.SUBCKT S A B\n+ DPWR DGND\n.ENDS\n", true, 2, ""},
      {"T\nN1 A DGND DPWR DIN FILE=f\nN2 B $G_DPWR $G_DGND DIN FILE=g\n", true, 0,
       readsAsCircuit("N1")},                                                     // fields replaced
      {"T\n.SUBCKT S A DPWR\n.END\n.SUBCKT S2 DGND DPWR\n.ENDS\n", true, 0, ""},  // a title after .END
      {"T\nX1 A B\nX2 DGND $G_DGND SUB\nX3 A DPWR DGND SUB\n", true, 4, readsAsCircuit("X1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netlist);
    const Workspace ws;
    ws.put("w.cir", c.netlist);
    const std::string conversion = quietConversion(c.netlist, c.library);

    const ProgramResult result = ws.answer(std::string("w.cir\n") + (c.library ? "y" : "n") + "\nw.bak\n");

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ws.read("w.cir"), conversion);
    const std::string expectedWarning = c.line == 0 ? "" : warning + std::to_string(c.line) + advice;
    EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + (c.library ? kLibraryNote : "") +
                              expectedWarning + kComplete + c.kind);
  }
}

TEST_F(Interactive, WarnsWhenConvertingAConvertedNetlistAgain) {
  const std::string netlist = "Counter\nR1 DPWR DGND 1k\nU1 and(2) A B Y D0_GATE IO_STD\n.END\n";
  const std::string converted = quietConversion(netlist, false);
  ASSERT_NE(converted.find("$G_DPWR $G_DGND"), std::string::npos) << converted;
  const Workspace ws;
  ws.put("w.cir", netlist);

  ProgramResult result = ws.answer("w.cir\nn\nw.bak\n");
  EXPECT_EQ(result.err, kBanner + kLibraryQuestion + kBackupQuestion + kComplete);
  ASSERT_EQ(ws.read("w.cir"), converted);

  result = ws.answer("w.cir\nn\nw.bak\ny\n");  // the backup exists now: replace it
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("\nWarning: this netlist already names digital power nodes ($G_DPWR, $G_DGND,\n"
                            "or DPWR and DGND pins), first in the statement on line 3.\n"
                            "If it has been converted before, converting it again adds them twice.\n" +
                            kComplete),
            std::string::npos)
      << result.err;
}

// A file that cannot be converted is refused with a clear error before
// anything is renamed. Permission bits must really stop the program, so
// these runs do not go through the Workspace.

// Runs the binary without options (the interactive mode) in dir, with the
// answers on standard input. Permission bits do not stop the superuser, so a
// run as root gives up its rights first and runs as nobody; the directory
// and a copy of the binary are then opened to everyone.
ProgramResult runInteractiveIn(const std::string& dir, const std::string& answers) {
  TempDir scratch;
  const std::string binary = scratch.file("railfix");
  fs::copy_file(railfixBinary(), binary);
  for (const std::string& path : {scratch.path(), dir}) {
    if (::chmod(path.c_str(), 0777) != 0) throw std::runtime_error("chmod failed");
  }
  writeFile(scratch.file("answers"), answers);
  const int in = ::open(scratch.file("answers").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(scratch.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(scratch.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot set up the standard streams");

  std::string path = binary;
  char* argv[] = {path.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProgramResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = readFile(scratch.file("stdout"));
  result.err = readFile(scratch.file("stderr"));
  return result;
}

TEST(InteractiveFault, RefusesAFileItCannotConvertAndRenamesNothing) {
  struct Case {
    const char* name;
    std::string answers;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"unreadable file", "locked.cir\nn\nlocked.bak\n",
       kBanner + "Error: Unable to find \"locked.cir\"\nrailfix: cannot read \"locked.cir\": " +
           std::strerror(EACCES) + "\n"},
      {"directory", "folder\nn\nfolder.bak\n",
       kBanner + "Error: Unable to find \"folder\"\nrailfix: \"folder\" is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("locked.cir"), "title\nU1 AND(2) A B Y D0 IO\n");
    ASSERT_EQ(::chmod(dir.file("locked.cir").c_str(), 0), 0);
    ASSERT_TRUE(fs::create_directory(dir.file("folder")));
    writeFile(dir.file("folder/inside.cir"), "title\n");
    const auto before = snapshot(dir.path());

    const ProgramResult result = runInteractiveIn(dir.path(), c.answers);

    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace railfix::testing
