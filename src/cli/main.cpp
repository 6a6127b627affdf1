#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/program.h"
#include "modes/exit_status.h"

// Nothing ends the program with an uncaught exception: memory that cannot
// be had where no mode could catch it ends the run with a message and
// status 1, and unwinding removes what the run has made (its temporary
// files go with their conversions).
int main(int argc, char** argv) {
  // A reader that has gone away shows up as a failed write (EPIPE), so that
  // the run ends with status 1 rather than killed by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return railfix::runProgram(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs("railfix: not enough memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "railfix: %s\n", error.what());
  }
  return railfix::kExitFailure;
}
