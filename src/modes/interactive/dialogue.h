#pragma once
// The interactive mode's questions, asked on the console: the file to
// convert, whether it is a library, and the name under which to keep the old
// file. Every check that can be made before converting is made here, so that
// a user learns of a problem before any work is done; the conversion itself
// (in_place_conversion.h) changes nothing until it is complete.

#include <istream>
#include <ostream>
#include <string>

#include "files/file_system.h"

namespace railfix {

enum class DialogueEnd {
  Ready,        // every answer is in and the names are usable; convert
  EndedByUser,  // an empty answer, the end of the input, or no to the replace question
  Failed,       // reported on the diagnostic stream
};

struct DialogueResult {
  DialogueEnd end = DialogueEnd::Failed;
  std::string fileName;    // the file to convert in place
  std::string backupName;  // where its old bytes are to be kept
  bool libraryMode = false;
  bool replaceBackup = false;  // a file of the backup name exists, and the user agreed to replace it
};

// The exit status for a dialogue that did not reach Ready.
int exitStatusOf(DialogueEnd end);

// Asks for the file, whether it is a library (unless libraryGiven), and the
// backup name, reading one answer per line from answers and writing prompts
// and messages to diag. Changes no file. The end of answers counts as an
// empty answer.
DialogueResult runDialogue(std::istream& answers, std::ostream& diag, bool libraryGiven,
                           FileSystem& fs = systemFileSystem());

// Written before a library is converted in interactive mode.
extern const char* const kLibraryNote;
// Written after a conversion in interactive mode has completed.
extern const char* const kConversionComplete;

}  // namespace railfix
