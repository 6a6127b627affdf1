#include "driver/dialogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
const char* const kBackupIntroduction = "\nEnter the name of the file in which to BACKUP the original file below.\n";
const char* const kBackupPrompt = "Backup Filename: ";
const char* const kSameNameRefusal = "Backup filename cannot be the same as the input filename.  Try again.\n";
const char* const kReplaceQuestion = "Backup file already exists...replace it? (y/n) [y]: ";

// One answer: the whole line without its line feed, blanks trimmed; nothing
// at the end of the input. The end of the input ends the dialogue at every
// question, as an empty name does: taking it for the default answer would,
// at the replace question, delete the old backup on no word of the user's.
std::optional<std::string> readAnswer(std::istream& answers) {
  std::string line;
  if (!std::getline(answers, line)) return std::nullopt;
  trimBlanks(line);
  return line;
}

// A name answer; empty at the end of the input.
std::string readName(std::istream& answers) { return readAnswer(answers).value_or(std::string()); }

DialogueResult endedBy(DialogueEnd end, DialogueResult result) {
  result.end = end;
  return result;
}

// Why a file cannot be converted, or empty when it can. Only a regular file
// with something in it is worth converting; a directory or a device under
// the backup name would leave nothing to read.
std::string unusableReason(FileSystem& fs, const std::string& name, struct stat& info) {
  if (const int error = fs.status(name, info); error != 0) {
    return "cannot find \"" + name + "\": " + std::strerror(error);
  }
  if (!S_ISREG(info.st_mode)) return "\"" + name + "\" is not a regular file";
  // off_t: sizes beyond 2 GB stay positive.
  const off_t size = info.st_size;
  if (size <= 0) return "\"" + name + "\" is empty; there is nothing to convert";
  // A file that cannot be read must be refused before it is renamed, or it
  // would end up under the backup name with nothing converted.
  int fd = -1;
  if (const int error = fs.openForReading(name, fd); error != 0) {
    return "cannot read \"" + name + "\": " + std::strerror(error);
  }
  fs.close(fd);
  return {};
}

// A backup name is refused when it is the file's name in another letter case,
// or reaches the file itself by another path: a hard link, a symbolic link, a
// different spelling of the directory. Renaming a file onto itself would
// leave no backup, and replacing the "old backup" would delete the file.
bool namesTheFile(FileSystem& fs, const std::string& fileName, const struct stat& file,
                  const std::string& backupName) {
  if (equalsIgnoreCase(fileName, backupName)) return true;
  struct stat backup {};
  return fs.status(backupName, backup) == 0 && backup.st_dev == file.st_dev && backup.st_ino == file.st_ino;
}

}  // namespace

int exitStatusOf(DialogueEnd end) { return end == DialogueEnd::Failed ? 1 : 0; }

DialogueResult runDialogue(std::istream& answers, std::ostream& diag, bool libraryGiven, FileSystem& fs) {
  DialogueResult result;
  diag << kBanner;
  result.fileName = readName(answers);
  if (result.fileName.empty()) return endedBy(DialogueEnd::EndedByUser, result);
  const std::string& fileName = result.fileName;

  struct stat file {};
  if (const std::string reason = unusableReason(fs, fileName, file); !reason.empty()) {
    diag << "Error: Unable to find \"" << fileName << "\"\n";
    diag << "railfix: " << reason << "\n";
    return endedBy(DialogueEnd::Failed, result);
  }
  result.permissions = file.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);

  result.libraryMode = libraryGiven;
  if (!libraryGiven) {
    diag << kLibraryQuestion;
    const std::optional<std::string> answer = readAnswer(answers);
    if (!answer) return endedBy(DialogueEnd::EndedByUser, result);
    result.libraryMode = equalsIgnoreCase(*answer, "Y");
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

  // rename() would replace an existing backup without a word, so ask first.
  struct stat existing {};
  if (fs.linkStatus(backupName, existing) == 0) {
    diag << kReplaceQuestion;
    const std::optional<std::string> answer = readAnswer(answers);
    if (!answer || equalsIgnoreCase(*answer, "N")) return endedBy(DialogueEnd::EndedByUser, result);
    if (const int error = fs.remove(backupName); error != 0) {
      diag << "Error: Unable to delete \"" << backupName << "\"...program aborting\n";
      diag << "railfix: cannot remove \"" << backupName << "\": " << std::strerror(error) << "\n";
      return endedBy(DialogueEnd::Failed, result);
    }
  }
  if (const int error = fs.rename(fileName, backupName); error != 0) {
    diag << "\nError: Unable to create backup file \"" << backupName << "\"\n"
         << "       Check for invalid filename.\n";
    diag << "railfix: cannot rename \"" << fileName << "\" to \"" << backupName << "\": " << std::strerror(error)
         << "\n";
    return endedBy(DialogueEnd::Failed, result);
  }
  return endedBy(DialogueEnd::Ready, result);
}

std::optional<ConversionFiles> openConversionFiles(const DialogueResult& ready, std::ostream& diag,
                                                   FileSystem& fs) {
  ConversionFiles files;
  if (const int error = fs.openForReading(ready.backupName, files.inFd); error != 0) {
    diag << "\nError: Unable to open input file \"" << ready.backupName << "\"\n";
    diag << "railfix: cannot open \"" << ready.backupName << "\" for reading: " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  if (const int error = fs.create(ready.fileName, ready.permissions, files.outFd); error != 0) {
    fs.close(files.inFd);
    diag << "\nError: Unable to open output file \"" << ready.fileName << "\"\n";
    diag << "railfix: cannot create \"" << ready.fileName << "\": " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return files;
}

}  // namespace railfix
