#pragma once
// The interactive mode: the questions asked on the console, and the file
// set-up that converts a netlist in place. The old file is renamed to a backup
// name the user chooses; the conversion then reads the backup and writes a new
// file under the old file's own name, with the old file's permission bits.

#include <sys/types.h>

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "driver/file_system.h"

namespace railfix {

enum class DialogueEnd {
  Ready,        // the file is under the backup name; convert
  EndedByUser,  // an empty answer, or N to the replace question: nothing more to do
  Failed,       // reported on the diagnostic stream
};

struct DialogueResult {
  DialogueEnd end = DialogueEnd::Failed;
  std::string fileName;    // the file to convert; the converted netlist goes here
  std::string backupName;  // the old file, once the dialogue is Ready
  bool libraryMode = false;
  mode_t permissions = 0;  // the old file's permission bits
};

// The exit status for a dialogue that did not reach Ready.
int exitStatusOf(DialogueEnd end);

// Asks for the file, whether it is a library (unless libraryGiven), and the
// backup name, reading one answer per line from answers and writing prompts
// and messages to diag; then moves the file to the backup name. The end of
// answers counts as an empty answer.
DialogueResult runDialogue(std::istream& answers, std::ostream& diag, bool libraryGiven,
                           FileSystem& fs = systemFileSystem());

struct ConversionFiles {
  int inFd = -1;   // the backup, for reading
  int outFd = -1;  // the new file under the old file's name
};

// Opens the backup and creates the new file for a Ready dialogue; nullopt
// after reporting a failure on diag (a descriptor already opened is closed).
std::optional<ConversionFiles> openConversionFiles(const DialogueResult& ready, std::ostream& diag,
                                                   FileSystem& fs = systemFileSystem());

// Written before a library is converted in interactive mode.
extern const char* const kLibraryNote;
// Written after a conversion in interactive mode has completed.
extern const char* const kConversionComplete;

}  // namespace railfix
