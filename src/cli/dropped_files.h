#pragma once
// Netlists dropped on railfix.exe in Explorer, which starts the program
// with their names and a console of its own: what --check says of them,
// one question, and on yes what --in-place does, all by the batch modes.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace railfix {

// The question asked once after the check, for backups named FILE
// followed by suffix.
std::string droppedFilesQuestion(const std::string& suffix);

// Whether words (the program's name first) name files and nothing else: at
// least one word, none of them a switch ("-" or "/" first).
bool namesFilesOnly(const std::vector<std::string>& words);

// Checks the files of words, and where anything would change asks on diag
// whether to convert them in place; an answer whose first letter is Y (in
// either case) converts them, anything else, an empty answer and the end of
// answers included, leaves them. The reports go to standard error. Returns
// the exit status of the last batch run.
int runDroppedFiles(const std::vector<std::string>& words, std::istream& answers, std::ostream& diag);

}  // namespace railfix
