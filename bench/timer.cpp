// Runs one command with standard input from a file and standard output to a
// file, and prints its wall-clock time, its peak resident memory and its exit
// status on one line:
//   railfix_bench_timer INPUT OUTPUT PROGRAM [ARGUMENT...]
//   -> "<seconds> <peak resident KiB> <exit status>"
// The output file is truncated before the clock starts, so freeing the last
// run's pages is not counted. Only the child's time is measured: the clock
// runs from just before fork to the return of wait4, whose resource usage
// gives the child's peak resident set.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: railfix_bench_timer INPUT OUTPUT PROGRAM [ARGUMENT...]\n");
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
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "railfix_bench_timer: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::close(in);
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
  const double seconds =
      static_cast<double>(ended.tv_sec - started.tv_sec) + static_cast<double>(ended.tv_nsec - started.tv_nsec) * 1e-9;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, exitStatus);
  return 0;
}
