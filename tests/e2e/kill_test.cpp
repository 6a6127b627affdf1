// The interactive conversion of a netlist of some 24 MB, killed with SIGKILL
// after a random delay, many times over. After every kill the file's name
// holds either the old bytes or the whole conversion, the old bytes are
// under the file's name or the backup name, an old backup is replaced by
// nothing but the old bytes, and what else is left is a temporary file whose
// name says where it comes from. Slow-ish: CTest label "kill".
//
// Random kills seldom land between two system calls of the swap; the unit
// tests of the in-place conversion check the files after each single step.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

std::string bigNetlist() {
  std::string block;
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    block += "U" + n + " AND(2) A B Y D0_GATE IO_STD\nX" + n + " A B C SUB\nR" + n + " 1 2 10K\n.MODEL M" + n +
             " UGATE (TPLH=1 TPHL=2)\n";
  }
  std::string netlist = "Title\n";
  while (netlist.size() < 24 * 1024 * 1024) netlist += block;
  return netlist;
}

// .big.cir.railfix-XXXXXX or .big.bak.railfix-XXXXXX, with six letters or
// digits for the X.
bool isTemporaryName(const std::string& name) {
  const std::string tail = name.size() < 6 ? std::string() : name.substr(name.size() - 6);
  const std::string head = name.substr(0, name.size() - tail.size());
  return (head == ".big.cir.railfix-" || head == ".big.bak.railfix-") && tail.size() == 6 &&
         std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// One run in dir, killed after delay (or left to finish when delay is
// negative).
void convertAndKill(const std::string& dir, bool replaceBackup, std::chrono::microseconds delay) {
  ProgramRun run;
  run.input = std::string("big.cir\nn\nbig.bak\n") + (replaceBackup ? "y\n" : "");
  run.workingDirectory = dir;
  StartedProgram program(run);
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(program.pid(), SIGKILL);
  }
  program.wait();
}

TEST(KilledConversion, NeverLeavesABrokenFileOrLosesTheOldBytes) {
  const std::string original = bigNetlist();
  ProgramRun quiet;
  quiet.args = {"-q"};
  quiet.input = original;
  const std::string converted = runRailfix(quiet).out;
  ASSERT_NE(converted, original);
  const std::string oldBackup = "an older backup\n";

  // The delays spread over a little more than a whole run.
  TempDir timing;
  writeFile(timing.file("big.cir"), original);
  const auto start = std::chrono::steady_clock::now();
  convertAndKill(timing.path(), false, std::chrono::microseconds(-1));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(readFile(timing.file("big.cir")) == converted);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(whole.count()) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delays(0, whole.count() * 13 / 10);
  int untouched = 0;
  int done = 0;
  for (int i = 0; i < 40; ++i) {
    const bool replace = i % 2 == 1;
    const long delay = delays(random);
    SCOPED_TRACE("run " + std::to_string(i) + ", killed after " + std::to_string(delay) + " us" +
                 (replace ? ", replacing a backup" : ""));
    TempDir dir;
    writeFile(dir.file("big.cir"), original);
    if (replace) writeFile(dir.file("big.bak"), oldBackup);

    convertAndKill(dir.path(), replace, std::chrono::microseconds(delay));

    // The files are compared, never printed: they are megabytes long.
    ASSERT_TRUE(fs::exists(dir.file("big.cir"))) << "the file's name stands empty";
    const std::string file = readFile(dir.file("big.cir"));
    const bool fileIsOld = file == original;
    ASSERT_TRUE(fileIsOld || file == converted) << "the file holds neither the old bytes nor the conversion";
    const bool hasBackup = fs::exists(dir.file("big.bak"));
    const std::string backup = hasBackup ? readFile(dir.file("big.bak")) : "";
    ASSERT_TRUE(fileIsOld || backup == original) << "the old bytes are gone";
    if (replace) {
      ASSERT_TRUE(backup == oldBackup || backup == original) << "the backup holds something else";
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "big.cir" || name == "big.bak") continue;
      ASSERT_TRUE(isTemporaryName(name)) << "a file of no obvious origin: " << name;
      const std::string stray = readFile(entry.path().string());
      if (name.rfind(".big.bak", 0) == 0) {
        EXPECT_TRUE(stray == original) << name << " is not the old file";
      } else {
        EXPECT_TRUE(converted.compare(0, stray.size(), stray) == 0) << name << " is not part of the conversion";
      }
    }
    untouched += fileIsOld && (replace ? backup == oldBackup : !hasBackup);
    done += !fileIsOld;
  }
  // The kills must have landed before the conversion was in place and after:
  // otherwise the test has checked only one side.
  EXPECT_GT(untouched, 0);
  EXPECT_GT(done, 0);
  std::cout << "40 kills: " << untouched << " before any change, " << done << " after the conversion was in place, "
            << 40 - untouched - done << " in between\n";
}

}  // namespace
}  // namespace railfix::testing
