#include "modes/interactive/dialogue.h"

#include <optional>

#include "modes/exit_status.h"
#include "modes/quoted.h"
#include "text/ascii.h"

namespace railfix {

const char* const kLibraryNote =
    "\nNOTE: Analog/Digital Interface subcircuits (AtoDxx or DtoAxx) will not be\n"
    "converted correctly.  These subcircuits have new parameters which are not\n"
    "added by this program.  If your circuit or library contains interface\n"
    "subcircuit definitions, see the top of BRIDGES.LIB for information concerning\n"
    "the new interface subcircuit format.\n";

const char* const kConversionComplete = "\nConversion complete.\n";

namespace {

const char* const kBanner =
    "Nodrel Digital Circuit/Library Conversion Utility\n"
    "-------------------------------------------------\n"
    "This utility converts pre-4.05 digital circuits and libraries to\n"
    "run on Nodrel versions 4.05 and later.  This conversion is necessary\n"
    "because of the addition of digital power and ground nodes to all\n"
    "digital primitive and stimulus devices.\n\n"
    "Enter the name of the circuit or library file you want to convert below.\n"
    "Library or Circuit Filename: ";
const char* const kLibraryQuestion = "\nIs this a digital library? (y/n) [n]: ";
const char* const kBackupIntroduction =
    "\nEnter the name of the file in which to BACKUP the original file below.\n";
const char* const kBackupPrompt = "Backup Filename: ";
const char* const kSameNameRefusal =
    "Backup filename cannot be the same as the input filename.  Try again.\n";
const char* const kReplaceQuestion = "Backup file already exists...replace it? (y/n) [y]: ";

// One answer: the whole line without its line feed, and without the
// carriage return before it (an answers file written with CR LF line ends),
// blanks trimmed; nothing at the end of the input. The end of the input ends
// the dialogue at every question, as an empty name does: taking it for the
// default answer would, at the replace question, replace the old backup on no
// word of the user's.
std::optional<std::string> readAnswer(std::istream& answers) {
  std::string line;
  if (!std::getline(answers, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  trimBlanks(line);
  return line;
}

// A name answer; empty at the end of the input.
std::string readName(std::istream& answers) { return readAnswer(answers).value_or(std::string()); }

bool beginsWith(const std::string& answer, char lower) {
  return !answer.empty() && lowerAscii(answer[0]) == lower;
}

DialogueResult endedBy(DialogueEnd end, DialogueResult result) {
  result.end = end;
  return result;
}

// Why a file cannot be converted, or empty when it can. Only a regular file
// with something in it is worth converting, and one that cannot be read is
// refused before anything is done with it.
std::string unusableReason(FileSystem& fs, const std::string& name, FileStatus& file) {
  const Result<FileStatus> info = fs.status(name);
  if (!info) return "cannot find " + doubleQuoted(name) + ": " + info.error().message();
  file = *info;
  if (file.kind != FileKind::Regular) return doubleQuoted(name) + " is not a regular file";
  if (file.size == 0) return doubleQuoted(name) + " is empty; there is nothing to convert";
  const Result<FileHandle> opened = fs.openForReading(name);
  if (!opened) return "cannot read " + doubleQuoted(name) + ": " + opened.error().message();
  (void)fs.close(*opened);
  return {};
}

// A backup name is refused when it is the file's name in another letter case,
// or reaches the file itself by another path: a hard link, a symbolic link, a
// different spelling of the directory. Such a "backup" would be the file
// itself, and replacing it would lose the file.
bool namesTheFile(FileSystem& fs, const std::string& fileName, const FileStatus& file,
                  const std::string& backupName) {
  if (equalsIgnoreCase(fileName, backupName)) return true;
  const Result<FileStatus> backup = fs.status(backupName);
  return backup && backup->identity == file.identity;
}

// Why the backup cannot be made, or empty when it can. The backup is a second
// name of the file's bytes, made once the conversion is complete by a hard
// link or, without hard links, by a rename: either needs a directory that
// exists, that this process may write in, and that is on the file's own file
// system. Checked now, so that the user learns it before the conversion.
std::string backupPlaceProblem(FileSystem& fs, const std::string& backupName, const FileStatus& file) {
  const std::string last = lastComponent(backupName);
  if (last.empty() || last == "." || last == "..") return doubleQuoted(backupName) + " names a directory";
  const std::string directory = directoryOf(backupName);
  const Result<FileStatus> info = fs.status(directory);
  if (!info) return "cannot find the directory " + doubleQuoted(directory) + ": " + info.error().message();
  if (info->kind != FileKind::Directory) return doubleQuoted(directory) + " is not a directory";
  if (const Result<> writable = fs.mayCreateIn(directory); !writable) {
    return "cannot write in the directory " + doubleQuoted(directory) + ": " + writable.error().message();
  }
  if (info->identity.volume != file.identity.volume) {
    return "the directory " + doubleQuoted(directory) + " is on another file system than the file";
  }
  return {};
}

// The answer to the replace question: empty or beginning with y means yes,
// beginning with n no, anything else asks again; nullopt at the end of the
// input.
std::optional<bool> askToReplace(std::istream& answers, std::ostream& diag) {
  for (;;) {
    diag << kReplaceQuestion;
    const std::optional<std::string> answer = readAnswer(answers);
    if (!answer) return std::nullopt;
    if (answer->empty() || beginsWith(*answer, 'y')) return true;
    if (beginsWith(*answer, 'n')) return false;
  }
}

}  // namespace

int exitStatusOf(DialogueEnd end) { return end == DialogueEnd::Failed ? kExitFailure : kExitSuccess; }

DialogueResult runDialogue(std::istream& answers, std::ostream& diag, bool libraryGiven, FileSystem& fs) {
  DialogueResult result;
  diag << kBanner;
  result.fileName = readName(answers);
  if (result.fileName.empty()) return endedBy(DialogueEnd::EndedByUser, result);
  const std::string& fileName = result.fileName;

  FileStatus file;
  if (const std::string reason = unusableReason(fs, fileName, file); !reason.empty()) {
    diag << "Error: Unable to find \"" << fileName << "\"\n";
    diag << "railfix: " << reason << "\n";
    return endedBy(DialogueEnd::Failed, result);
  }

  result.libraryMode = libraryGiven;
  if (!libraryGiven) {
    diag << kLibraryQuestion;
    const std::optional<std::string> answer = readAnswer(answers);
    if (!answer) return endedBy(DialogueEnd::EndedByUser, result);
    result.libraryMode = beginsWith(*answer, 'y');
  }

  diag << kBackupIntroduction << kBackupPrompt;
  result.backupName = readName(answers);
  if (result.backupName.empty()) return endedBy(DialogueEnd::EndedByUser, result);
  while (namesTheFile(fs, fileName, file, result.backupName)) {
    diag << kSameNameRefusal << kBackupPrompt;
    result.backupName = readName(answers);
    if (result.backupName.empty()) return endedBy(DialogueEnd::EndedByUser, result);
  }
  const std::string& backupName = result.backupName;

  if (const std::string problem = backupPlaceProblem(fs, backupName, file); !problem.empty()) {
    diag << "\nError: Unable to create backup file \"" << backupName << "\"\n"
         << "       Check for invalid filename.\n";
    diag << "railfix: " << problem << "\n";
    return endedBy(DialogueEnd::Failed, result);
  }

  // Putting the backup in place would replace an existing one without a
  // word, so ask first.
  if (const Result<FileStatus> existing = fs.linkStatus(backupName)) {
    const std::optional<bool> replace = askToReplace(answers, diag);
    if (!replace || !*replace) return endedBy(DialogueEnd::EndedByUser, result);
    // A rename replaces a file or a link, never a directory.
    if (existing->kind == FileKind::Directory) {
      diag << "Error: Unable to delete \"" << backupName << "\"...program aborting\n";
      diag << "railfix: \"" << backupName << "\" is a directory\n";
      return endedBy(DialogueEnd::Failed, result);
    }
    result.replaceBackup = true;
  }
  return endedBy(DialogueEnd::Ready, result);
}

}  // namespace railfix
