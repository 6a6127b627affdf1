// Memory stays bounded by the largest statement, not by the size of the
// netlist: a netlist of 1 GiB of ordinary statements, generated on the fly
// into a pipe and never stored, is converted with a peak resident set under
// 16 MB by the single pass (--jobs=1) and under 48 MB in pieces on one
// thread per CPU (the default), and every byte of the output is checked as
// it streams past.
//
// Slow (it moves some 2 GB through pipes), so it carries the CTest label
// "memory" and runs apart from the default test run: ctest -L memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

constexpr long long kInputBytes = 1LL << 30;

struct MemoryCase {
  const char* name;
  const char* jobs;  // the --jobs word, or nullptr for the default
  long peakLimitKilobytes;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// One block of ordinary statements of a circuit file, and the converter's
// output for it; the block repeats until the input reaches 1 GiB.
const std::string kBlockIn =
    "U1 AND(2) IN1 IN2 OUT D0_GATE IO_STD\n"
    "X1 A B C SUB\n"
    "N1 IN 0 1 DIN FILE=in.txt\n"
    "O1 OUT 0 DOUT FILE=out.txt\n"
    ".MODEL D0_GATE UGATE (TPLHTY=5NS TPHLTY=5NS)\n"
    ".SUBCKT SUB A B C\n"
    "R1 A B 1K\n"
    "+ TC=0.01\n"
    ".ENDS\n"
    "* a comment line\n"
    "\n";
const std::string kBlockOut =
    "U1 and(2) $G_DPWR $G_DGND\n+\tIN1 IN2   OUT \n+\tD0_GATE IO_STD \n"
    "X1  A  B C  SUB\n"
    "N1  IN 0 1  DIN FILE=IN.TXT \n"
    "O1  OUT 0  DOUT FILE=OUT.TXT \n"
    ".model D0_GATE ugate (\n+\tTPLHTY=5NS\tTPHLTY=5NS\n+\t)\n"
    ".subckt SUB  A B C\n"
    "R1 A B 1K\n+ TC=0.01\n"
    ".ends\n\n"
    "* a comment line\n\n";
const std::string kTitle = "a netlist of 1 GiB\n";

int openPipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }

class Memory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(Memory, OneGigabyteNetlistStaysUnderItsLimit) {
  const MemoryCase& c = GetParam();
  const long long blocks =
      (kInputBytes - static_cast<long long>(kTitle.size())) / static_cast<long long>(kBlockIn.size());

  int input[2];
  int output[2];
  ASSERT_EQ(openPipe(input), 0);
  ASSERT_EQ(openPipe(output), 0);
  TempDir scratch;
  const std::string errPath = scratch.file("stderr");

  // The generator: the title, then the block over and over.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    std::string chunk;
    const long long perChunk = 64;
    for (long long i = 0; i < perChunk; ++i) chunk += kBlockIn;
    auto writeAll = [&](const char* p, std::size_t n) {
      while (n > 0) {
        const ssize_t w = ::write(input[1], p, n);
        if (w < 0) ::_exit(1);
        p += w;
        n -= static_cast<std::size_t>(w);
      }
    };
    writeAll(kTitle.data(), kTitle.size());
    long long left = blocks;
    for (; left >= perChunk; left -= perChunk) writeAll(chunk.data(), chunk.size());
    for (; left > 0; --left) writeAll(kBlockIn.data(), kBlockIn.size());
    ::_exit(0);
  }

  std::string binary = railfixBinary();
  std::string quiet = "-q";
  std::string jobs = c.jobs != nullptr ? c.jobs : "";
  char* argv[] = {binary.data(), quiet.data(), c.jobs != nullptr ? jobs.data() : nullptr, nullptr};
  const pid_t converter = ::fork();
  ASSERT_GE(converter, 0);
  if (converter == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) ::_exit(126);
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(input[1]);
  ::close(output[1]);

  // The expected output is the title and the converted block, repeated;
  // compare each piece read against it.
  const long long expectedBytes =
      static_cast<long long>(kTitle.size()) + blocks * static_cast<long long>(kBlockOut.size());
  long long received = 0;
  long long firstDifference = -1;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const ssize_t got = ::read(output[0], buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && firstDifference < 0;) {
      const long long at = received + i;
      const std::string& pattern = at < static_cast<long long>(kTitle.size()) ? kTitle : kBlockOut;
      const long long offset =
          at < static_cast<long long>(kTitle.size())
              ? at
              : (at - static_cast<long long>(kTitle.size())) % static_cast<long long>(kBlockOut.size());
      const std::size_t span = std::min<std::size_t>(pattern.size() - static_cast<std::size_t>(offset),
                                                     static_cast<std::size_t>(got - i));
      if (std::memcmp(buffer.data() + i, pattern.data() + offset, span) != 0) firstDifference = at;
      i += static_cast<ssize_t>(span);
    }
    received += got;
  }
  ::close(output[0]);

  int converterStatus = 0;
  struct rusage usage {};
  ASSERT_EQ(::wait4(converter, &converterStatus, 0, &usage), converter);
  int writerStatus = 0;
  ASSERT_EQ(::waitpid(writer, &writerStatus, 0), writer);

  EXPECT_TRUE(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0)
      << "the input was not read to its end";
  EXPECT_TRUE(WIFEXITED(converterStatus) && WEXITSTATUS(converterStatus) == 0);
  EXPECT_EQ(readFile(errPath), "");
  EXPECT_EQ(received, expectedBytes);
  EXPECT_EQ(firstDifference, -1) << "the output differs from the expected bytes at this offset";
  EXPECT_LT(usage.ru_maxrss, c.peakLimitKilobytes) << "peak resident set in kilobytes";
  std::printf("peak resident set of the conversion: %ld kB for %lld input bytes\n", usage.ru_maxrss,
              static_cast<long long>(kTitle.size()) + blocks * static_cast<long long>(kBlockIn.size()));
}

INSTANTIATE_TEST_SUITE_P(Pipe, Memory,
                         ::testing::Values(MemoryCase{"SinglePassUnder16Megabytes", "--jobs=1", 16 * 1024},
                                           MemoryCase{"PiecesUnder48Megabytes", nullptr, 48 * 1024}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace railfix::testing
