#pragma once
// The program as a whole: the command line, the choice between quiet and
// interactive mode or a batch mode, and the exit status.

#include <string>
#include <vector>

#include "modes/exit_status.h"

namespace railfix {

extern const char* const kUsageText;

// Runs the program on its command-line words (the program's name first).
int runProgram(std::vector<std::string> words);

}  // namespace railfix
