// The in-place conversion killed with SIGKILL, many times over: the
// interactive conversion of a netlist of some 24 MB and a batch of small
// files. After every kill each file's name holds either the old bytes or
// the whole conversion, the old bytes are under the file's name or the
// backup name, an old backup is replaced by nothing but the old bytes, and
// what else is left is a temporary file whose name says where it comes
// from. Slow-ish: CTest label "kill".
//
// The kills that the coverage rests on land by construction: the program
// runs under ptrace and is killed at the entry of a chosen system call (the
// k-th write into the temporary file, its fsync, the backup's link, a
// directory's fsync, a rename, a sync of the file system), so that "before
// any change", "in between" and "after" are each seen in every run whatever
// the load of the machine. Kills after random delays check the same at any
// other moment.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/system_call_trace.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

std::string bigNetlist() {
  std::string block;
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    block += "U" + n + " AND(2) A B Y D0_GATE IO_STD\nX" + n + " A B C SUB\nR" + n + " 1 2 10K\n.MODEL M" +
             n + " UGATE (TPLH=1 TPHL=2)\n";
  }
  std::string netlist = "Title\n";
  while (netlist.size() < 24 * 1024 * 1024) netlist += block;
  return netlist;
}

// .STEM.railfix-XXXXXX for a file or backup STEM (big.cir, big.bak), with
// six letters or digits for the X.
bool isTemporaryNameOf(const std::string& name, const std::string& stem) {
  const std::string head = "." + stem + ".railfix-";
  if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(head.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Where a kill left one file.
enum class Left {
  Untouched,  // the file and its backup as they were (temporary files aside)
  InBetween,  // the old bytes under both names
  Converted,  // the conversion under the file's name, the old bytes under the backup
};

const char* leftName(Left left) {
  switch (left) {
    case Left::Untouched:
      return "before any change";
    case Left::InBetween:
      return "in between";
    case Left::Converted:
      return "after the conversion was in place";
  }
  return "?";
}

// One file converted in place: its name and its backup's in a directory,
// its bytes before and after, and the backup that stood there before, if any.
struct Subject {
  std::string name;
  std::string backup;
  std::string original;
  std::string converted;
  std::optional<std::string> oldBackup;
};

// Checks the files a kill left of one subject in dir and says where it
// stands; a broken state fails the test (and is reported as Untouched).
Left checkLeft(const std::string& dir, const Subject& subject) {
  // The files are compared, never printed: they may be megabytes long.
  const std::string filePath = dir + "/" + subject.name;
  const std::string backupPath = dir + "/" + subject.backup;
  EXPECT_TRUE(fs::exists(filePath)) << subject.name << ": the file's name stands empty";
  if (!fs::exists(filePath)) return Left::Untouched;
  const std::string file = readFile(filePath);
  const bool fileIsOld = file == subject.original;
  EXPECT_TRUE(fileIsOld || file == subject.converted)
      << subject.name << " holds neither the old bytes nor the conversion";
  const bool hasBackup = fs::exists(backupPath);
  const std::string backup = hasBackup ? readFile(backupPath) : "";
  EXPECT_TRUE(fileIsOld || backup == subject.original) << subject.name << ": the old bytes are gone";
  if (subject.oldBackup) {
    EXPECT_TRUE(backup == *subject.oldBackup || backup == subject.original)
        << subject.backup << " holds something else";
  } else if (hasBackup) {
    EXPECT_TRUE(backup == subject.original) << subject.backup << " holds something else";
  }
  if (!fileIsOld) return Left::Converted;
  const bool backupAsBefore = subject.oldBackup ? hasBackup && backup == *subject.oldBackup : !hasBackup;
  return backupAsBefore ? Left::Untouched : Left::InBetween;
}

// Every name in dir is a subject's file or backup, or a temporary file of
// one holding a part of its conversion (or, beside a backup, its old bytes).
void checkNoStrayFiles(const std::string& dir, const std::vector<Subject>& subjects) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const Subject& subject : subjects) {
      if (name == subject.name || name == subject.backup) {
        known = true;
      } else if (isTemporaryNameOf(name, subject.name)) {
        known = true;
        const std::string stray = readFile(entry.path().string());
        EXPECT_TRUE(subject.converted.compare(0, stray.size(), stray) == 0)
            << name << " is not part of the conversion";
      } else if (isTemporaryNameOf(name, subject.backup)) {
        known = true;
        EXPECT_TRUE(readFile(entry.path().string()) == subject.original) << name << " is not the old file";
      }
    }
    EXPECT_TRUE(known) << "a file of no obvious origin: " << name;
  }
}

// The interactive conversion of big.cir with the backup big.bak, replacing
// an older backup or making a new one.
ProgramRun interactiveRun(const std::string& dir, bool replaceBackup) {
  ProgramRun run;
  run.input = std::string("big.cir\nn\nbig.bak\n") + (replaceBackup ? "y\n" : "");
  run.workingDirectory = dir;
  return run;
}

// The points worth a kill in a trace: the first, a middle and the last
// write into the temporary file, and every other event.
std::vector<TracedEvent> killPoints(const std::vector<TracedEvent>& trace) {
  int writes = 0;
  for (const TracedEvent& event : trace) writes += event.event == FileEvent::TemporaryWrite;
  std::vector<TracedEvent> points;
  for (const TracedEvent& event : trace) {
    if (event.event != FileEvent::TemporaryWrite || event.ordinal == 1 || event.ordinal == (writes + 1) / 2 ||
        event.ordinal == writes) {
      points.push_back(event);
    }
  }
  return points;
}

std::string describe(const TracedEvent& event) {
  return std::string(fileEventName(event.event)) + " #" + std::to_string(event.ordinal);
}

bool operator==(const TracedEvent& a, const TracedEvent& b) {
  return a.event == b.event && a.ordinal == b.ordinal;
}

TEST(KilledConversion, AtTheEntryOfEachSystemCallOfTheSwapLeavesTheOldBytesOrTheConversion) {
  std::string why;
  if (!tracingAvailable(why)) GTEST_SKIP() << "cannot trace system calls here: " << why;
  Subject big{"big.cir", "big.bak", bigNetlist(), "", std::nullopt};
  big.converted = quietConversion(big.original);
  ASSERT_NE(big.converted, big.original);

  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing an older backup" : "making a new backup");
    Subject subject = big;
    if (replace) subject.oldBackup = "an older backup\n";
    // One run to its end gives the calls in their order.
    std::vector<TracedEvent> trace;
    {
      TempDir dir;
      writeFile(dir.file("big.cir"), subject.original);
      if (replace) writeFile(dir.file("big.bak"), *subject.oldBackup);
      const ProgramResult result = runTraced(
          interactiveRun(dir.path(), replace), [](const TracedEvent&) { return false; }, &trace);
      ASSERT_EQ(result.status, 0) << result.err;
      ASSERT_EQ(checkLeft(dir.path(), subject), Left::Converted);
    }
    const auto lastOf = [&trace](FileEvent kind) {
      TracedEvent last{kind, 0};
      for (const TracedEvent& event : trace)
        if (event.event == kind) last = event;
      return last;
    };
    const TracedEvent lastRename = lastOf(FileEvent::Rename);
    const TracedEvent lastDirectorySync = lastOf(FileEvent::DirectorySync);
    ASSERT_GT(lastOf(FileEvent::TemporaryWrite).ordinal, 1);
    ASSERT_GT(lastOf(FileEvent::Link).ordinal, 0);
    ASSERT_GT(lastRename.ordinal, 0);
    ASSERT_GT(lastDirectorySync.ordinal, 0);

    std::string seen;
    Left latest = Left::Untouched;
    for (const TracedEvent& point : killPoints(trace)) {
      SCOPED_TRACE("killed at the entry of " + describe(point));
      TempDir dir;
      writeFile(dir.file("big.cir"), subject.original);
      if (replace) writeFile(dir.file("big.bak"), *subject.oldBackup);
      const ProgramResult result = runTraced(interactiveRun(dir.path(), replace),
                                             [&point](const TracedEvent& event) { return event == point; });
      ASSERT_EQ(result.status, 128 + SIGKILL) << "the run was not killed there";
      const Left left = checkLeft(dir.path(), subject);
      checkNoStrayFiles(dir.path(), {subject});
      // Later kills never find the files further back.
      EXPECT_GE(static_cast<int>(left), static_cast<int>(latest))
          << leftName(left) << " after " << leftName(latest);
      latest = left;
      seen += "  " + describe(point) + ": " + leftName(left) + "\n";
      // The points the coverage rests on.
      if (point.event == FileEvent::TemporaryWrite && point.ordinal == 1) {
        EXPECT_EQ(left, Left::Untouched);
      }
      if (point == lastRename) {
        EXPECT_EQ(left, Left::InBetween);
      }
      if (point == lastDirectorySync) {
        EXPECT_EQ(left, Left::Converted);
      }
    }
    std::cout << (replace ? "replacing a backup" : "a new backup") << ", killed at the entry of\n" << seen;
  }
}

// A batch of files converted in place, killed at each sync of the file
// system, each link and each rename of its swap; a second run then converts
// what the first left: a backup that is only a second name of its file (a
// kill between the link and the rename) is no backup to keep.
TEST(KilledConversion, ABatchKilledAtEachStepOfTheSwapIsFinishedByTheNextRun) {
  std::string why;
  if (!tracingAvailable(why)) GTEST_SKIP() << "cannot trace system calls here: " << why;
  std::vector<Subject> subjects;
  for (const char* name : {"a.cir", "b.cir", "c.cir"}) {
    Subject subject;
    subject.name = name;
    subject.backup = subject.name + ".bak";
    subject.original = std::string("Circuit ") + name + "\nU1 AND(2) A B Y D0_GATE IO_STD\nR1 1 2 10K\n";
    subject.converted = quietConversion(subject.original);
    subjects.push_back(subject);
  }
  const auto prepare = [&subjects](const TempDir& dir) {
    for (const Subject& subject : subjects) writeFile(dir.file(subject.name), subject.original);
  };
  const auto batch = [&subjects](const TempDir& dir) {
    ProgramRun run;
    run.args = {"--in-place", "--jobs=2"};
    for (const Subject& subject : subjects) run.args.push_back(subject.name);
    run.workingDirectory = dir.path();
    return run;
  };
  std::vector<TracedEvent> trace;
  {
    TempDir dir;
    prepare(dir);
    const ProgramResult result = runTraced(
        batch(dir), [](const TracedEvent&) { return false; }, &trace);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const Subject& subject : subjects) ASSERT_EQ(checkLeft(dir.path(), subject), Left::Converted);
  }
  std::vector<TracedEvent> points;
  for (const TracedEvent& event : trace) {
    if (event.event == FileEvent::FileSystemSync || event.event == FileEvent::Link ||
        event.event == FileEvent::Rename)
      points.push_back(event);
  }
  ASSERT_GE(points.size(), 2 * subjects.size());
  bool sawInBetween = false;
  for (const TracedEvent& point : points) {
    SCOPED_TRACE("killed at the entry of " + describe(point));
    TempDir dir;
    prepare(dir);
    const ProgramResult killed =
        runTraced(batch(dir), [&point](const TracedEvent& event) { return event == point; });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << "the run was not killed there";
    for (const Subject& subject : subjects) sawInBetween |= checkLeft(dir.path(), subject) == Left::InBetween;
    checkNoStrayFiles(dir.path(), subjects);

    const ProgramResult again = runRailfix(batch(dir));
    EXPECT_EQ(again.status, 0) << again.err;
    for (const Subject& subject : subjects) {
      EXPECT_TRUE(readFile(dir.file(subject.name)) == subject.converted)
          << subject.name << " is not converted";
      EXPECT_TRUE(readFile(dir.file(subject.backup)) == subject.original)
          << subject.backup << " is not the old file";
    }
    checkNoStrayFiles(dir.path(), subjects);
  }
  EXPECT_TRUE(sawInBetween) << "no kill landed between a backup's link and its file's rename";
}

// One run in dir, killed after delay (or left to finish when delay is
// negative).
void convertAndKill(const std::string& dir, bool replaceBackup, std::chrono::microseconds delay) {
  StartedProgram program(interactiveRun(dir, replaceBackup));
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(program.pid(), SIGKILL);
  }
  program.wait();
}

TEST(KilledConversion, AfterRandomDelaysNeverLeavesABrokenFileOrLosesTheOldBytes) {
  Subject big{"big.cir", "big.bak", bigNetlist(), "", std::nullopt};
  big.converted = quietConversion(big.original);
  ASSERT_NE(big.converted, big.original);

  // The delays spread over a little more than a whole run.
  TempDir timing;
  writeFile(timing.file("big.cir"), big.original);
  const auto start = std::chrono::steady_clock::now();
  convertAndKill(timing.path(), false, std::chrono::microseconds(-1));
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(readFile(timing.file("big.cir")) == big.converted);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(whole.count()) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delays(0, whole.count() * 13 / 10);
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 40; ++i) {
    const bool replace = i % 2 == 1;
    const long delay = delays(random);
    SCOPED_TRACE("run " + std::to_string(i) + ", killed after " + std::to_string(delay) + " us" +
                 (replace ? ", replacing a backup" : ""));
    Subject subject = big;
    if (replace) subject.oldBackup = "an older backup\n";
    TempDir dir;
    writeFile(dir.file("big.cir"), subject.original);
    if (replace) writeFile(dir.file("big.bak"), *subject.oldBackup);

    convertAndKill(dir.path(), replace, std::chrono::microseconds(delay));

    ++counts[static_cast<int>(checkLeft(dir.path(), subject))];
    checkNoStrayFiles(dir.path(), {subject});
    if (::testing::Test::HasFailure()) break;
  }
  // Where the kills landed depends on the machine's load; the kills at
  // system calls above cover each side by construction.
  std::cout << "40 kills: " << counts[0] << " before any change, " << counts[2]
            << " after the conversion was in place, " << counts[1] << " in between\n";
}

}  // namespace
}  // namespace railfix::testing
