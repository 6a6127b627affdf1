// Converting in place where the file system, the resource limits or another
// program work against the run: no hard links, a file replaced or appended
// to while it is converted, little memory, few threads, few descriptors,
// the trace a kill leaves, a sticky directory, a file with several names,
// names too long. Each case asserts the bytes and names in the directory
// afterwards, the report and the exit status: nothing the user owns is
// lost, and every line of the report says what is now under each name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"
#include "support/sanitized_build.h"
#include "support/system_call_trace.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// A user with no account and no process on the machine, for the run whose
// ulimit -u would otherwise count the processes of other tests run as nobody.
constexpr uid_t kUserOfItsOwn = 65533;

std::string toConvert(const std::string& title) {
  return title + "\nU1 AND(2) A B Y D0_GATE IO_STD\nR1 1 2 10K\n";
}
const std::string kUnchanged = "Divider\nR1 1 2 10K\n";

// Some 20 MB to convert: large enough for the pieces and for memory limits
// to matter.
std::string largeNetlist() {
  std::string block;
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    block += "U" + n + " AND(2) A B Y D0_GATE IO_STD\nX" + n + " A B C SUB\nR" + n + " 1 2 10K\n";
  }
  std::string netlist = "Title\n";
  while (netlist.size() < 20 * 1024 * 1024) netlist += block;
  return netlist;
}

// A file's bytes, or a note that the name stands empty.
std::string contentsOf(const std::string& path) {
  return fs::exists(path) ? readFile(path) : std::string("(no such file)");
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A directory the user nobody owns, inside a test directory others may
// enter: for runs that give up root's rights.
struct NobodysDirectory {
  TempDir outer;
  std::string path;
  explicit NobodysDirectory(mode_t mode = 0755, uid_t owner = kNobody) : path(outer.file("d")) {
    fs::create_directory(path);
    EXPECT_EQ(::chmod(outer.path().c_str(), 0755), 0);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    }
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

ProgramRun batchIn(const std::string& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.args = std::move(args);
  run.workingDirectory = dir;
  return run;
}

std::string skipUnlessRootWithProtectedHardLinks() {
  if (::geteuid() != 0) return "needs root, to give a file to root and run as nobody beside it";
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int value = 0;
  if (!(setting >> value) || value != 1) return "needs fs.protected_hardlinks = 1 to refuse nobody a link";
  return {};
}

// Without hard links (the kernel refuses nobody a link to root's files), the
// batch swaps each such file by renames as the interactive mode does, and
// every file of the round is converted, its backup beside it.
TEST(InPlaceSafety, WithoutHardLinksEveryFileOfTheRoundIsConverted) {
  if (const std::string why = skipUnlessRootWithProtectedHardLinks(); !why.empty()) GTEST_SKIP() << why;
  NobodysDirectory dir;
  const std::map<std::string, std::string> files{
      {"a.cir", toConvert("A")}, {"b.cir", toConvert("B")}, {"c.cir", toConvert("C")}, {"d.cir", kUnchanged}};
  for (const auto& [name, bytes] : files) writeFile(dir.file(name), bytes);
  // b.cir is nobody's own: the link works for it.
  ASSERT_EQ(::chown(dir.file("b.cir").c_str(), kNobody, kNobody), 0);
  std::map<std::string, std::string> conversions;
  for (const auto& [name, bytes] : files) conversions[name] = quietConversion(bytes);
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE("--jobs=" + std::to_string(jobs));
    for (const auto& [name, bytes] : files) writeFile(dir.file(name), bytes);
    for (const char* name : {"a.cir.bak", "b.cir.bak", "c.cir.bak"}) std::remove(dir.file(name).c_str());
    ProgramRun run = batchIn(
        dir.path, {"--in-place", "--jobs=" + std::to_string(jobs), "a.cir", "b.cir", "c.cir", "d.cir"});
    run.asNobody = true;
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.err,
              "a.cir: to convert; converted as a circuit (a library converts the same)\n"
              "b.cir: to convert; converted as a circuit (a library converts the same)\n"
              "c.cir: to convert; converted as a circuit (a library converts the same)\n"
              "d.cir: unchanged; nothing written\n"
              "4 files: 3 to convert, 1 with nothing to convert; 3 converted, 1 left unchanged\n");
    EXPECT_EQ(result.status, 0);
    for (const char* name : {"a.cir", "b.cir", "c.cir"}) {
      EXPECT_EQ(contentsOf(dir.file(name)), conversions.at(name)) << name;
      EXPECT_EQ(contentsOf(dir.file(std::string(name) + ".bak")), files.at(name)) << name;
    }
    EXPECT_EQ(contentsOf(dir.file("d.cir")), kUnchanged);
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.cir", "a.cir.bak", "b.cir", "b.cir.bak",
                                                           "c.cir", "c.cir.bak", "d.cir"}));
  }
}

// Another program replaces the file (mv new a.cir) or appends to it after
// railfix has read it and before the swap, made certain by doing it while
// the run is stopped at a system call: the conversion is thrown away, the
// file is left as the other program left it, no backup is made, and the
// run says so and fails; the other files of the batch are converted.
TEST(InPlaceSafety, AFileChangedWhileItIsConvertedIsLeftAsTheOtherProgramLeftIt) {
  std::string why;
  if (!tracingAvailable(why)) GTEST_SKIP() << "cannot trace system calls here: " << why;
  const std::string original = toConvert("A");
  const std::string replacement = "Another program's netlist\nR1 1 2 1K\n";
  const std::string appended = "U9 OR(2) A B Z D0_GATE IO_STD\n";
  struct Case {
    std::string label;
    bool interactive;
    bool replace;  // or append
  } cases[] = {
      {"batch, replaced", false, true},
      {"batch, appended to", false, false},
      {"interactive, replaced", true, true},
      {"interactive, appended to", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir.file("a.cir"), original);
    writeFile(dir.file("b.cir"), toConvert("B"));
    const std::string conversionOfB = quietConversion(toConvert("B"));
    ProgramRun run =
        c.interactive ? batchIn(dir.path(), {}) : batchIn(dir.path(), {"--in-place", "a.cir", "b.cir"});
    if (c.interactive) run.input = "a.cir\nn\na.bak\n";
    // The batch syncs the file system before its swaps; the interactive
    // mode syncs the temporary file: both come after the last read.
    const FileEvent moment = c.interactive ? FileEvent::TemporarySync : FileEvent::FileSystemSync;
    const ProgramResult result = runTraced(run, [&](const TracedEvent& event) {
      if (event.event == moment && event.ordinal == 1) {
        if (c.replace) {
          writeFile(dir.file("new"), replacement);
          EXPECT_EQ(::rename(dir.file("new").c_str(), dir.file("a.cir").c_str()), 0);
        } else {
          std::ofstream(dir.file("a.cir"), std::ios::app | std::ios::binary) << appended;
        }
      }
      return false;
    });
    const std::string now = c.replace ? replacement : original + appended;
    EXPECT_EQ(contentsOf(dir.file("a.cir")), now);
    EXPECT_EQ(result.status, 1);
    if (c.interactive) {
      EXPECT_NE(
          result.err.find("railfix: \"a.cir\" changed while it was converted; the conversion is thrown away "
                          "and the file is unchanged by railfix; no backup was made\n"),
          std::string::npos)
          << result.err;
      EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.cir", "b.cir"}));
    } else {
      EXPECT_EQ(
          result.err,
          "a.cir: to convert; failed: it changed while it was converted; the conversion is thrown away and "
          "the file is unchanged by railfix\n"
          "b.cir: to convert; converted as a circuit (a library converts the same)\n"
          "2 files: 2 to convert; 1 converted, 1 failed\n");
      EXPECT_EQ(contentsOf(dir.file("b.cir")), conversionOfB);
      EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.cir", "b.cir", "b.cir.bak"}));
    }
  }
}

// Under a limit on the address space (ulimit -v) every mode either converts
// or fails with a message that names the file and the memory, never ends
// with an uncaught exception, and never leaves a temporary file; the batch
// modes convert a file wherever the quiet filter converts it.
TEST(InPlaceSafety, UnderAMemoryLimitAFileIsConvertedOrFailsCleanly) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than the limits allow";
  const std::string netlist = largeNetlist();
  const std::string converted = quietConversion(netlist);
  struct Mode {
    std::string label;
    std::vector<std::string> args;
    std::string input;
  } modes[] = {
      {"-q --jobs=1", {"--jobs=1", "-q"}, netlist},
      {"-q", {"-q"}, netlist},
      {"--in-place --jobs=1", {"--in-place", "--jobs=1", "big.cir"}, ""},
      {"--in-place", {"--in-place", "big.cir"}, ""},
      {"--check --jobs=1", {"--check", "--jobs=1", "big.cir"}, ""},
      {"the dialogue", {}, "big.cir\nn\nbig.bak\n"},
  };
  for (const unsigned long long megabytes : {8ull, 12ull, 16ull, 24ull, 48ull, 100ull, 150ull}) {
    std::map<std::string, int> statusOf;
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.label + " under ulimit -v " + std::to_string(megabytes * 1024));
      TempDir dir;
      writeFile(dir.file("big.cir"), netlist);
      ProgramRun run = batchIn(dir.path(), mode.args);
      run.input = mode.input;
      run.limits = {{RLIMIT_AS, megabytes * 1024 * 1024}};
      const ProgramResult result = runRailfix(run);
      const bool check = !mode.args.empty() && mode.args[0] == "--check";
      // The check that cannot convert for want of memory is in trouble: 2.
      EXPECT_TRUE(result.status == 0 || result.status == 1 || (check && result.status == 2))
          << result.status << "\n"
          << result.err.substr(0, 2000);
      EXPECT_EQ(result.err.find("terminate called"), std::string::npos) << result.err.substr(0, 2000);
      const bool quiet = std::find(mode.args.begin(), mode.args.end(), "-q") != mode.args.end();
      const bool converts =
          check ? result.status == 1 && result.out.find("would be converted") != std::string::npos
                : result.status == 0;
      statusOf[mode.label] = converts ? 0 : 1;
      if (converts && quiet) {
        EXPECT_TRUE(sameBytes(result.out, converted));
      } else if (converts && !check) {
        EXPECT_TRUE(sameBytes(readFile(dir.file("big.cir")), converted));
        const std::string backup = mode.args.empty() ? "big.bak" : "big.cir.bak";
        EXPECT_TRUE(readFile(dir.file(backup)) == netlist) << "the backup is not the old file";
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
      } else {
        EXPECT_TRUE(readFile(dir.file("big.cir")) == netlist) << "the file changed";
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.cir"});
      }
      if (!converts) {
        EXPECT_NE(result.err.find("memory"), std::string::npos) << result.err.substr(0, 2000);
        if (mode.input.empty()) {
          EXPECT_NE(result.err.find("big.cir"), std::string::npos) << result.err.substr(0, 2000);
        }
      }
    }
    SCOPED_TRACE("ulimit -v " + std::to_string(megabytes * 1024));
    if (statusOf["-q --jobs=1"] == 0) {
      EXPECT_EQ(statusOf["--in-place --jobs=1"], 0) << "the quiet filter converts it, the batch does not";
      EXPECT_EQ(statusOf["--check --jobs=1"], 0) << "the quiet filter converts it, the check cannot";
    }
  }
}

// --restore compares a large backup's conversion with the file in pieces
// on every thread: where that finds too little memory, it is compared
// again on one thread, which needs the least, as --in-place converts.
TEST(InPlaceSafety, UnderAMemoryLimitARestoreFallsBackToOneThread) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than the limits allow";
  const std::string netlist = largeNetlist();
  const std::string converted = quietConversion(netlist);
  for (const unsigned long long megabytes : {60ull, 150ull}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(megabytes * 1024));
    TempDir dir;
    writeFile(dir.file("big.cir"), converted);
    writeFile(dir.file("big.cir.bak"), netlist);
    ProgramRun run = batchIn(dir.path(), {"--restore", "--jobs=8", "big.cir"});
    run.limits = {{RLIMIT_AS, megabytes * 1024 * 1024}};
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(readFile(dir.file("big.cir")) == netlist);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.cir"});
  }
}

// With few processes allowed (ulimit -u, which binds nobody, not root) and
// many threads asked for, the run converts on the threads it can start.
TEST(InPlaceSafety, ThreadsThatCannotBeStartedMeanFewerThreads) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody, whom ulimit -u binds";
  const std::string netlist = largeNetlist();
  const std::string converted = quietConversion(netlist);
  struct Mode {
    std::string label;
    std::vector<std::string> args;
    std::string input;
  } modes[] = {
      {"-q", {"--jobs=1024", "-q"}, netlist},
      {"--in-place", {"--in-place", "--jobs=1024", "big.cir"}, ""},
      {"the dialogue", {"--jobs=1024"}, "big.cir\nn\nbig.bak\n"},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.label + " under ulimit -u 40");
    NobodysDirectory dir(0755, kUserOfItsOwn);
    writeFile(dir.file("big.cir"), netlist);
    ASSERT_EQ(::chown(dir.file("big.cir").c_str(), kUserOfItsOwn, kUserOfItsOwn), 0);
    ProgramRun run = batchIn(dir.path, mode.args);
    run.input = mode.input;
    run.asNobody = true;
    run.userId = kUserOfItsOwn;
    run.limits = {{RLIMIT_NPROC, 40}};
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
    EXPECT_EQ(result.err.find("terminate called"), std::string::npos);
    if (mode.input == netlist) {
      EXPECT_TRUE(sameBytes(result.out, converted));
      EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"big.cir"});
    } else {
      EXPECT_TRUE(sameBytes(readFile(dir.file("big.cir")), converted));
      EXPECT_EQ(namesIn(dir.path).size(), 2u);
    }
  }
}

// With few descriptors (ulimit -n 16) a batch of 200 files converts them
// all, whatever the number of jobs: the files in flight follow the limit,
// and a file that finds none free waits for the round and tries again.
TEST(InPlaceSafety, FewDescriptorsFailNoFile) {
  // UndefinedBehaviorSanitizer tests memory through a pipe of its own, and
  // takes a failed pipe for a wrong object.
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs free descriptors of its own";
  const std::string conversion = quietConversion(toConvert("F"));
  for (const std::string& jobs : {std::string(), std::string("--jobs=7")}) {
    SCOPED_TRACE("ulimit -n 16 " + jobs);
    TempDir dir;
    std::vector<std::string> args{"--in-place"};
    if (!jobs.empty()) args.push_back(jobs);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      // Built in steps: GCC 12 warns wrongly of a literal + std::to_string.
      std::string name = "f";
      name += std::to_string(i);
      name += ".cir";
      writeFile(dir.file(name), toConvert("F"));
      args.push_back(name);
      expected += name + ": to convert; converted as a circuit (a library converts the same)\n";
    }
    ProgramRun run = batchIn(dir.path(), args);
    run.limits = {{RLIMIT_NOFILE, 16}};
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.err, expected + "200 files: 200 to convert; 200 converted\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(contentsOf(dir.file("f199.cir")), conversion);
    EXPECT_EQ(namesIn(dir.path()).size(), 400u);
  }
}

// A kill between the backup's link and the rename leaves the backup as a
// second name of the unconverted file: no backup to keep, so the next run
// converts the file and says what it found.
TEST(InPlaceSafety, ABackupThatIsTheFileItselfIsTheTraceOfAnInterruptedRun) {
  const std::string original = toConvert("A");
  const std::string conversion = quietConversion(original);
  const std::string note =
      "; its backup 'a.cir.bak' was another name of the file itself (left by an interrupted run)";
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "--check" : "--in-place");
    TempDir dir;
    writeFile(dir.file("a.cir"), original);
    ASSERT_EQ(::link(dir.file("a.cir").c_str(), dir.file("a.cir.bak").c_str()), 0);
    writeFile(dir.file("b.cir"), toConvert("B"));
    const ProgramResult result =
        runRailfix(batchIn(dir.path(), {check ? "--check" : "--in-place", "a.cir", "b.cir"}));
    if (check) {
      EXPECT_EQ(result.out,
                "a.cir: to convert; would be converted as a circuit (a library converts the same)" + note +
                    "\nb.cir: to convert; would be converted as a circuit (a library converts the same)\n"
                    "2 files: 2 to convert; 2 would be converted\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(contentsOf(dir.file("a.cir")), original);
    } else {
      EXPECT_EQ(result.err, "a.cir: to convert; converted as a circuit (a library converts the same)" + note +
                                "\nb.cir: to convert; converted as a circuit (a library converts the same)\n"
                                "2 files: 2 to convert; 2 converted\n");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(contentsOf(dir.file("a.cir")), conversion);
      EXPECT_EQ(contentsOf(dir.file("a.cir.bak")), original);
      EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.cir", "a.cir.bak", "b.cir", "b.cir.bak"}));
    }
  }
}

// In a sticky directory (mode 1777) a user who owns neither the directory
// nor the file may link the file but neither replace it nor remove the
// link: foreseen before converting, the file is left as it was, with no
// backup and no temporary file; the user's own file beside it is converted.
TEST(InPlaceSafety, InAStickyDirectoryAnotherUsersFileIsLeftAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody beside root's file";
  const std::string reason =
      "the directory '.' is sticky, and neither it nor the file belongs to this user, who may not replace "
      "the file";
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"--in-place", {"--in-place", "a.cir", "b.cir"}, ""},
      {"--check", {"--check", "a.cir", "b.cir"}, ""},
      {"the dialogue", {}, "a.cir\nn\na.bak\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NobodysDirectory dir(01777, 0);
    writeFile(dir.file("a.cir"), toConvert("A"));
    ASSERT_EQ(::chmod(dir.file("a.cir").c_str(), 0666), 0);
    writeFile(dir.file("b.cir"), toConvert("B"));
    ASSERT_EQ(::chown(dir.file("b.cir").c_str(), kNobody, kNobody), 0);
    ProgramRun run = batchIn(dir.path, c.args);
    run.input = c.input;
    run.asNobody = true;
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(contentsOf(dir.file("a.cir")), toConvert("A"));
    if (c.label == "--in-place") {
      EXPECT_EQ(result.err, "a.cir: to convert; failed: " + reason +
                                "; the file is unchanged\n"
                                "b.cir: to convert; converted as a circuit (a library converts the same)\n"
                                "2 files: 2 to convert; 1 converted, 1 failed\n");
      EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.cir", "b.cir", "b.cir.bak"}));
    } else if (c.label == "--check") {
      EXPECT_EQ(result.out,
                "a.cir: to convert; would fail: " + reason +
                    "\n"
                    "b.cir: to convert; would be converted as a circuit (a library converts the same)\n"
                    "2 files: 2 to convert; 1 would be converted, 1 would fail\n");
      EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.cir", "b.cir"}));
    } else {
      EXPECT_NE(
          result.err.find("railfix: \"a.cir\" cannot be replaced: the directory \".\" is sticky, and neither "
                          "it nor the file belongs to this user\n"),
          std::string::npos)
          << result.err;
      EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.cir", "b.cir"}));
    }
  }
}

// A file with a second hard link: converting it in place gives the
// conversion a new file under one name, and the other names keep the old
// bytes. So it is refused unless --force, and with --force the report says
// which names keep the old bytes.
TEST(InPlaceSafety, AFileWithSeveralHardLinksIsRefusedUnlessForced) {
  const std::string original = toConvert("A");
  const std::string conversion = quietConversion(original);
  const std::string refusal =
      "a.cir: to convert; refused: it has 2 hard links, and its other names would keep the old bytes; "
      "--force "
      "converts it anyway\n";
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::string report;
    int status;
    bool converted;
  } cases[] = {
      {"--in-place",
       {"--in-place", "a.cir", "b.cir"},
       refusal + "b.cir: the same file as 'a.cir', refused with it\n2 files: 1 to convert; 1 refused, 1 "
                 "named twice\n",
       1,
       false},
      {"--check",
       {"--check", "a.cir", "b.cir"},
       "a.cir: to convert; would be refused: it has 2 hard links, and its other names would keep the old "
       "bytes; "
       "--force converts it anyway\nb.cir: the same file as 'a.cir', checked once\n"
       "2 files: 1 to convert; 1 would be refused, 1 named twice\n",
       1,
       false},
      {"--in-place, the other name not given",
       {"--in-place", "a.cir"},
       refusal + "1 file: 1 to convert; 1 refused\n",
       1,
       false},
      {"--in-place --force",
       {"--in-place", "--force", "a.cir", "b.cir"},
       "a.cir: to convert; converted as a circuit (a library converts the same); its other hard link keeps "
       "the old bytes\n"
       "b.cir: the same file as 'a.cir' before its conversion; it keeps the old bytes\n"
       "2 files: 1 to convert; 1 converted, 1 named twice\n",
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir.file("a.cir"), original);
    ASSERT_EQ(::link(dir.file("a.cir").c_str(), dir.file("b.cir").c_str()), 0);
    const ProgramResult result = runRailfix(batchIn(dir.path(), c.args));
    EXPECT_EQ(c.args[0] == "--check" ? result.out : result.err, c.report);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(contentsOf(dir.file("a.cir")), c.converted ? conversion : original);
    EXPECT_EQ(contentsOf(dir.file("b.cir")), original);
    EXPECT_EQ(namesIn(dir.path()), c.converted ? (std::vector<std::string>{"a.cir", "a.cir.bak", "b.cir"})
                                               : (std::vector<std::string>{"a.cir", "b.cir"}));
  }
}

// What the check foresees without writing: a backup name past the longest
// name the file system takes, and a directory the run may not write in. The
// check says the file would fail, as converting in place then does, and
// nothing is touched.
TEST(InPlaceSafety, TheCheckForeseesNamesTooLongAndDirectoriesNotWritable) {
  const std::string longName = std::string(248, 'n') + ".cir";  // 252 bytes; with .bak 256
  const std::string tooLong =
      "its backup name '" + longName + ".bak' is longer than the directory takes (255 bytes)";
  const std::string notWritable = "cannot create a file in its directory '.': Permission denied";
  struct Case {
    std::string label;
    std::string name;
    mode_t directoryMode;
    std::string check;
    std::string inPlace;
  } cases[] = {
      {"a backup name too long", longName, 0777, longName + ": to convert; would fail: " + tooLong + "\n",
       longName + ": to convert; failed: " + tooLong + "; the file is unchanged\n"},
      {"a directory not writable", "f.cir", 0555, "f.cir: to convert; would fail: " + notWritable + "\n",
       "f.cir: to convert; failed: " + notWritable + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NobodysDirectory dir(0777);
    writeFile(dir.file(c.name), toConvert("A"));
    ASSERT_EQ(::chmod(dir.path.c_str(), c.directoryMode), 0);
    const auto before = snapshot(dir.path);
    for (const bool check : {true, false}) {
      ProgramRun run = batchIn(dir.path, {check ? "--check" : "--in-place", c.name});
      run.asNobody = true;
      const ProgramResult result = runRailfix(run);
      const std::string report = check ? result.out : result.err;
      EXPECT_EQ(report.substr(0, report.find("1 file: ")), check ? c.check : c.inPlace);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(snapshot(dir.path), before);
    }
    ::chmod(dir.path.c_str(), 0777);
  }
}

}  // namespace
}  // namespace railfix::testing
