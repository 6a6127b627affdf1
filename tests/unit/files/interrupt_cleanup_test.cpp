// The names a signal removes, registered and dropped from many threads at
// once while the handler may read them: every slot is held by one thread at
// a time, and a signal removes exactly the names in use, never a name that
// was dropped, nor one made of a dropped name and the one written after it.

#include "files/interrupt_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace railfix {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(InterruptCleanup, AddAndDropFromManyThreadsHoldEachSlotOnce) {
  constexpr int kThreads = 8;
  InterruptCleanup cleanup(kThreads);
  std::vector<std::atomic<int>> holder(kThreads);
  for (auto& h : holder) h.store(-1);
  std::atomic<int> clashes{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        const int slot = cleanup.add("/nonexistent/railfix-" + std::to_string(t) + "-" + std::to_string(i));
        if (slot < 0) {
          ++refused;  // as many slots as threads: one is always free
          continue;
        }
        if (holder[slot].exchange(t) != -1) ++clashes;
        holder[slot].store(-1);
        cleanup.drop(slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(cleanup.add(std::string(PATH_MAX + 1, 'x')), -1);  // longer than any path
}

// In a child: names in use and dropped, and threads that keep adding and
// dropping names while the signal comes. The churned names differ from a
// kept one only after its end, so a name read half old and half new could
// be the kept one.
TEST(InterruptCleanup, ASignalRemovesTheNamesInUseAndNoOther) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const std::string inUse[] = {dir.file("t1"), dir.file("t2")};
    const std::string dropped[] = {dir.file("k1"), dir.file("k2")};
    for (const auto& name : inUse) testing::writeFile(name, "temporary");
    for (const auto& name : dropped) testing::writeFile(name, "kept");

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      InterruptCleanup cleanup(16);
      for (const auto& name : inUse) cleanup.add(name);
      for (const auto& name : dropped) cleanup.drop(cleanup.add(name));
      std::atomic<bool> started[4] = {};
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
          const std::string names[] = {dropped[t % 2] + "x" + std::to_string(t), dir.file("z")};
          for (long i = 0;; ++i) {
            cleanup.drop(cleanup.add(names[i % 2]));
            started[t].store(true);
          }
        });
      }
      for (auto& s : started)
        while (!s.load()) std::this_thread::yield();
      ::kill(::getpid(), SIGTERM);
      ::_exit(99);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    for (const auto& name : inUse) EXPECT_FALSE(fs::exists(name)) << name;
    for (const auto& name : dropped) EXPECT_EQ(testing::readFile(name), "kept") << name;
  }
}

}  // namespace
}  // namespace railfix
