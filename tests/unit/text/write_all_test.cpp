// The one write loop of the program: every byte arrives however often the
// write is cut short or interrupted, and a failure comes back as its errno.

#include "text/write_all.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace railfix {
namespace {

void onAlarm(int) {}

TEST(WriteAll, WritesEveryByteThroughShortAndInterruptedWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A slow reader keeps the pipe full, and an alarm every millisecond,
  // without SA_RESTART, interrupts the blocked writes: some return EINTR,
  // some return a part of the block.
  struct sigaction action {};
  action.sa_handler = onAlarm;
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  const itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
  std::string block(4 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4093);
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    for (;;) {
      const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
      if (got == 0) break;
      if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
    }
  });
  const int error = writeAll(ends[1], block.data(), block.size());
  ::close(ends[1]);
  reader.join();
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  ::close(ends[0]);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size() << " bytes";
}

TEST(WriteAll, ReturnsTheErrnoOfAFailedWrite) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(writeAll(ends[0], "x", 1), EBADF);  // the read end
  ::close(ends[0]);
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(writeAll(ends[1], "x", 1), EPIPE);  // nobody reads any more
  ::signal(SIGPIPE, SIG_DFL);
  ::close(ends[1]);
  EXPECT_EQ(writeAll(ends[1], "", 0), 0);  // nothing to write is no call at all
}

}  // namespace
}  // namespace railfix
