#pragma once
// Converting a file in place so that a failure or a kill at any moment never
// leaves a broken file: the conversion is written to a new temporary file
// beside the file, and only once it is complete and on disk are the names
// swapped. The file's old bytes get a second name, the backup (a hard link,
// so the file's own name never stands empty), and then the temporary file is
// renamed over the file's name.
//
// At every instant the file's name holds either the old bytes or the whole
// conversion, and the old bytes are under the file's name or the backup
// name. Where the file system has no hard links, the file is renamed to the
// backup name instead, and its own name is empty between that rename and the
// next. A kill may leave the temporary file behind; its name,
// ".NAME.railfix-XXXXXX" beside NAME, tells where it comes from.
//
// The steps, in order, each its own call so that a batch of files can do
// the steps of many files between two syncs of the file system; each gives
// an InPlaceResult, true when the step succeeded:
//   open()            opens the file and creates the temporary file (or
//                     the two halves: openFile(), then createTemporary()
//                     once the conversion is known to change a byte, so
//                     that a file that stays as it is costs its directory
//                     nothing);
//   (the caller writes the conversion to output(), reading input())
//   finishOutput()    gives the temporary file the file's owner, group and
//                     permission bits, makes it durable and closes it;
//   placeBackup()     puts the old bytes under the backup name;
//   replaceFile()     renames the temporary file over the file's name.
// A batch converts many files with Durability::Deferred: open, write and
// finishOutput each (or discard one whose conversion it does not want, such
// as one that gives back the file's own bytes), FileSystem::syncFileSystem
// once, placeBackup each, syncFileSystem, replaceFile each, syncFileSystem;
// every temporary file is then on disk before any rename puts it in place,
// and every backup before its file's name is given away. The steps of a
// file that must not be cut apart by a signal run under an
// InterruptCleanup::Hold.
//
// discard() gives up before placeBackup(): the temporary file goes and
// nothing has changed. Every step that fails before the backup is in place
// leaves nothing changed either; after that, placement() says where things
// are, and the temporary file, if it still holds the conversion, is kept.
//
// The backup is what was read. placeBackup() first checks that the file's
// name still reaches the file that was read and that the file did not change
// while it was converted (the same identity, size and modification time
// when reading began, when it ended, and now); on any difference the
// conversion is thrown away (ChangedMeanwhile) and nothing is changed. The
// backup is then linked from the open file where the platform can
// (SyncEach keeps the file open until then), else by its name. What is left
// is the moment between that check and the rename: a program that replaces
// the file then loses what it wrote to the conversion, whose old bytes are
// in the backup.
//
// A backup name that is already a second name of the file itself (a run
// killed between the link and the rename leaves that) is taken as the
// backup: nothing is linked, and the file is converted.
//
// Without hard links the swap is done at once, whatever the durability:
// rename the file to the backup name, sync, rename the temporary file over
// the file's name, sync; so the file's name stands empty for no longer
// than in a single conversion, and never across a batch's round.
//
// When the last rename fails, what this run made is undone where it can
// be: the backup link it made (or the rename of the file to the backup
// name) and the temporary file, so that the file is left as it was.
//
// A symbolic link given as the file is followed: its target is converted, the
// temporary file is made beside the target, and the link stays as it is,
// pointing at the converted file. The backup name is used as given.

#include <optional>
#include <string>
#include <system_error>

#include "files/file_system.h"
#include "files/interrupt_cleanup.h"
#include "files/result.h"

namespace railfix {

enum class BackupMode {
  Create,   // no backup exists; making one fails if one has appeared since
  Replace,  // an existing backup is to be replaced (the user agreed)
};

// Whether each step syncs what it wrote. A single conversion syncs every
// file and directory itself; a batch may sync the whole file system at once
// between the steps instead.
enum class Durability { SyncEach, Deferred };

// The call that failed.
enum class InPlaceStep {
  OpenFile,             // opening the file for reading
  CreateTemporary,      // creating the temporary file beside it
  SyncTemporary,        // fsync of the temporary file
  CloseTemporary,       // closing it
  LinkBackup,           // the hard link of the file under the backup name
  RenameBackup,         // replacing the old backup with that link
  MoveFileToBackup,     // without hard links: renaming the file to the backup name
  SyncBackupDirectory,  // fsync of the backup's directory
  ReplaceFile,          // renaming the temporary file over the file's name
  SyncFileDirectory,    // fsync of the file's directory
  ChangedMeanwhile,     // the file changed, or another took its name, while it was converted
  DirectoryReplaced,    // its directory was moved or swapped for another since the walk found it
  // Foreseen before anything is written (foreseeInPlace):
  NameTooLong,      // the backup's name is longer than its directory takes
  StickyDirectory,  // a sticky directory, and this user owns neither it nor the file
  OpenElsewhere,    // another program holds the file open and keeps it from being renamed (Windows)
};

struct InPlaceFailure {
  InPlaceStep step;
  std::error_code error;
  std::string name;    // the name the call was about
  std::string target;  // the second name of a link or rename, else empty
};

using InPlaceResult = Result<void, InPlaceFailure>;

// Where the user's bytes are.
enum class Placement {
  Unchanged,        // the file as it was; no backup made or replaced; no temporary file
  BackupBeside,     // the file as it was, its bytes also under the backup name;
                    // the conversion in the temporary file
  FileUnderBackup,  // the old bytes under the backup name only, the file's name
                    // empty; the conversion in the temporary file
  Converted,        // the conversion under the file's name, the old bytes under the backup name
};

class InPlaceConversion {
 public:
  // cleanup, when given, removes the temporary files on SIGINT, SIGTERM and
  // SIGHUP; it needs two free slots.
  InPlaceConversion(FileSystem& fs, std::string fileName, std::string backupName, BackupMode mode,
                    InterruptCleanup* cleanup = nullptr);
  // Closes what is open and removes the temporary file unless it holds a
  // conversion that is not in place yet after a failed swap.
  ~InPlaceConversion();
  InPlaceConversion(const InPlaceConversion&) = delete;
  InPlaceConversion& operator=(const InPlaceConversion&) = delete;

  InPlaceResult open();
  InPlaceResult openFile();
  // Leaves the file open when it fails.
  InPlaceResult createTemporary();
  FileHandle input() const { return input_; }    // the file, for reading
  FileHandle output() const { return output_; }  // the temporary file, for writing
  InPlaceResult finishOutput(Durability durability);
  void discard();
  InPlaceResult placeBackup(Durability durability);
  InPlaceResult replaceFile(Durability durability);
  // After replaceFile: whether the file's name holds the file this
  // conversion wrote (its identity); fails with ChangedMeanwhile when it
  // does not.
  InPlaceResult confirmConverted();

  Placement placement() const { return placement_; }
  const std::string& fileName() const { return fileName_; }
  // The file itself: fileName, or the target of the symbolic link it is.
  const std::string& realName() const { return realName_; }
  const std::string& backupName() const { return backupName_; }
  // Empty until open() has created it and again once it is gone.
  const std::string& temporaryName() const { return temporaryName_; }
  // The file's status when it was opened.
  const FileStatus& original() const { return original_; }
  // Whether the backup name was a second name of the file itself already.
  bool backupWasTheFile() const { return backupWasTheFile_; }

 private:
  // Removes the temporary file; placement is then Unchanged.
  void removeTemporary();
  void closeFiles();
  // Keeps the temporary file on a failure after the backup is in place: it
  // holds the only copy of the conversion.
  void keepTemporary();
  // Whether the file under its name is still the file that was read, as it
  // was read.
  InPlaceResult checkUnchanged();
  // After a failed last rename: takes back the backup this run made and
  // the temporary file, where it can.
  void undoBackup();
  bool isTheFile(const Result<FileStatus>& status) const;

  FileSystem& fs_;
  std::string fileName_;
  std::string realName_;
  std::string backupName_;
  BackupMode mode_;
  InterruptCleanup* cleanup_;
  std::string temporaryName_;
  int temporarySlot_ = -1;  // of the temporary name in cleanup_
  FileHandle input_ = FileHandle::None;
  FileHandle output_ = FileHandle::None;
  FileHandle lockHolder_ = FileHandle::None;  // of the temporary file, with its lock
  FileStatus original_;
  std::optional<FileStatus> atEnd_;      // when reading ended
  std::optional<FileIdentity> written_;  // of the temporary file, once finished
  bool backupWasTheFile_ = false;
  bool madeBackup_ = false;  // a link or rename of this run's made the backup
  Placement placement_ = Placement::Unchanged;
};

// The failures of converting realName in place with this backup that can
// be known before anything is written: a backup name longer than its
// directory takes (the temporary names are cut to fit), a directory the run
// may not create names in, a sticky directory where the file may not be
// replaced. file: realName's status. Changes nothing.
InPlaceResult foreseeInPlace(FileSystem& fs, const std::string& realName, const std::string& backupName,
                             const FileStatus& file);

// The name of the temporary file beside name for a conversion, as a template
// for FileSystem::createTemporary: ".NAME.railfix-XXXXXX" in name's
// directory, NAME cut short where the whole would be too long a file name.
std::string temporaryTemplateFor(const std::string& name);

}  // namespace railfix
