#pragma once
// The program as a whole: the command line, the choice between quiet and
// interactive mode or a batch mode, and the exit status.

#include <string>
#include <vector>

#include "modes/exit_status.h"

namespace railfix {

extern const char* const kUsageText;

// What the program's start knows of the place it runs in.
struct ProgramStart {
  // The console is the program's alone: it was started from Explorer, and
  // its window closes when the program ends. The dialogue then ends with
  // one more line that waits for Enter, so that its last lines can be read.
  bool consoleClosesAtTheEnd = false;
};

// Written, and a line read, after the dialogue when the console closes at
// the end.
extern const char* const kPressEnterToClose;

// Runs the program on its command-line words (the program's name first).
int runProgram(std::vector<std::string> words, const ProgramStart& start = {});

}  // namespace railfix
