#include <csignal>
#include <string>
#include <vector>

#include "cli/program.h"

int main(int argc, char** argv) {
  // A reader that has gone away shows up as a failed write (EPIPE), so that
  // the run ends with status 1 rather than killed by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  return railfix::runProgram(std::vector<std::string>(argv, argv + argc));
}
