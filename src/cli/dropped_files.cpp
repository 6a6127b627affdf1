/*
 * Runs the batch code up to twice over one options object: a check, then, if its status is not
 * success and the answer is yes, an in-place run on the same names. The list starts at
 * words.begin() + 1, so words must hold at least the program's name.
 */
#include "cli/dropped_files.h"

#include "files/platform.h"
#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_run.h"
#include "modes/exit_status.h"
#include "text/ascii.h"

namespace railfix {

std::string droppedFilesQuestion(const std::string& suffix) {
  return "\nConvert them in place, keeping each old file as its backup, FILE" + suffix + "? (y/n) [n]: ";
}

bool namesFilesOnly(const std::vector<std::string>& words) {
  if (words.size() < 2) return false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An empty word passes as a name.
    if (!word.empty() && (word[0] == '-' || word[0] == '/')) return false;
  }
  return true;
}

namespace {

bool answeredYes(std::istream& answers) {
  std::string answer;
  if (!std::getline(answers, answer)) return false;
  trimBlanks(answer);
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace

int runDroppedFiles(const std::vector<std::string>& words, std::istream& answers, std::ostream& diag) {
  // The names as Explorer gives them: no list, no pattern, no option.
  BatchOptions options;
  options.files.assign(words.begin() + 1, words.end());
  options.mode = BatchMode::Check;
  diag << std::flush;
  const int checked = runBatch(options, systemFileSystem(), standardError());
  // A no hands back this status, so files left unconverted still end the run with the check's own
  // result.
  if (checked == kExitSuccess) return checked;
  diag << droppedFilesQuestion(options.suffix) << std::flush;
  if (!answeredYes(answers)) return checked;
  diag << "\n" << std::flush;
  options.mode = BatchMode::InPlace;
  return runBatch(options, systemFileSystem(), standardError());
}

}  // namespace railfix
