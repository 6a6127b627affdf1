// Runs one command with standard input from a file and standard output to a
// file, and prints its wall-clock time, its peak resident memory and its exit
// status on one line:
//   railfix_bench_timer [--pipe] INPUT OUTPUT PROGRAM [ARGUMENT...]
//   -> "<seconds> <peak resident KiB> <exit status>"
// The output file is truncated before the clock starts, so freeing the last
// run's pages is not counted. Only the child's time is measured: the clock
// runs from just before fork to the return of wait4, whose resource usage
// gives the child's peak resident set.
//
// With --pipe the command reads a pipe instead of the file, as it does at the
// end of a shell pipeline: a second child, the feeder, copies the file into
// the pipe with 64 KiB reads and writes (the pipe's own size). The clock
// then stops when the command ends; the feeder's memory is not counted.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

// The feeder of --pipe: copies the file in to the pipe out until the end, or
// until the reader goes away (a command that stops early).
[[noreturn]] void feed(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) _exit(got < 0 ? 1 : 0);
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) _exit(errno == EPIPE ? 0 : 1);
      done += put;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool throughPipe = argc > 1 && std::string_view(argv[1]) == "--pipe";
  if (throughPipe) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: railfix_bench_timer [--pipe] INPUT OUTPUT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0) {
    std::fprintf(stderr, "railfix_bench_timer: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::fprintf(stderr, "railfix_bench_timer: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }

  timespec started{};
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  pid_t feeder = -1;
  int input = in;
  if (throughPipe) {
    int ends[2];
    if (::pipe(ends) != 0) {
      std::fprintf(stderr, "railfix_bench_timer: pipe: %s\n", std::strerror(errno));
      return 1;
    }
    feeder = ::fork();
    if (feeder < 0) {
      std::fprintf(stderr, "railfix_bench_timer: fork: %s\n", std::strerror(errno));
      return 1;
    }
    if (feeder == 0) {
      ::close(ends[0]);
      ::close(out);
      ::signal(SIGPIPE, SIG_IGN);  // a write to a pipe nobody reads fails with EPIPE instead
      feed(in, ends[1]);
    }
    ::close(ends[1]);
    ::close(in);
    input = ends[0];
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "railfix_bench_timer: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    ::dup2(input, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::close(input);
    ::close(out);
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "railfix_bench_timer: %s: %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }

  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "railfix_bench_timer: wait4: %s\n", std::strerror(errno));
      return 1;
    }
  }
  timespec ended{};
  ::clock_gettime(CLOCK_MONOTONIC, &ended);
  if (feeder > 0) {
    ::close(input);  // a command that stopped early must not leave the feeder blocked
    int feederStatus = 0;
    while (::waitpid(feeder, &feederStatus, 0) < 0 && errno == EINTR) {
    }
  }
  const double seconds =
      static_cast<double>(ended.tv_sec - started.tv_sec) + static_cast<double>(ended.tv_nsec - started.tv_nsec) * 1e-9;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, exitStatus);
  return 0;
}
