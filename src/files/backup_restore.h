#pragma once
// Putting a file's backup back under the file's name, the undo of a
// conversion in place: the backup is renamed over the file in one step, and
// the directories are synced. Before that instant the file's name holds
// what it held (the conversion) and the old bytes are under the backup
// name; after it the old bytes are under the file's name and the backup
// name is gone. There is no instant at which the old bytes are under
// neither name, and a rename that fails changes nothing.
//
// Whether the file may be given up is the caller's to decide, between the
// steps, from the two open files:
//   open()     looks at both names and opens both files for reading;
//   (the caller reads backup() and file(), e.g. to tell whether the file
//   is still exactly the conversion of its backup)
//   putBack()  closes both, checks that neither changed since open() (the
//              same identity, size and modification time when opened, when
//              reading ended, and now, under their names), renames the
//              backup over the file and syncs the directories.
// What is left is the moment between that check and the rename, as in the
// conversion in place: a program that writes the file then loses what it
// wrote.
//
// Refused at open(), changing nothing: a name that reaches no regular
// file, no backup, a backup that is not a regular file (a symbolic link is
// not followed: its target is not the backup), and a backup that is
// another name of the file itself (what a conversion killed between its
// link and its rename leaves: the file holds its old bytes already).
//
// A symbolic link as the file is refused too: the backup and the file are
// two names of one directory, neither a link, so that a rename never moves
// a file the tree's owner gave into another directory (a link's target may
// be anybody's file).

#include <string>
#include <system_error>

#include "files/file_system.h"
#include "files/result.h"

namespace railfix {

// Where putting a backup back stopped.
enum class RestoreStep {
  LookAtFile,        // the file's name reaches nothing, or its link cannot be followed
  FileNotRegular,    // it reaches no regular file
  FileIsALink,       // its name is a symbolic link
  NoBackup,          // nothing stands under the backup name
  LookAtBackup,      // the backup name cannot be looked at
  BackupNotRegular,  // the backup name holds no regular file
  BackupIsTheFile,   // the backup name is another name of the file itself
  OpenFile,          // opening the file for reading
  OpenBackup,        // opening the backup for reading
  ChangedMeanwhile,  // the file or its backup changed, or another took a name, while they were read
  Rename,            // renaming the backup over the file: nothing changed
  SyncDirectory,     // syncing a directory after the rename: the backup is back, not yet durable
};

struct RestoreFailure {
  RestoreStep step;
  std::error_code error;
  std::string name;    // the name the call was about
  std::string target;  // the second name of a rename, else empty
};

using RestoreResult = Result<void, RestoreFailure>;

class BackupRestore {
 public:
  BackupRestore(FileSystem& fs, std::string fileName, std::string backupName);
  // Closes what is open.
  ~BackupRestore();
  BackupRestore(const BackupRestore&) = delete;
  BackupRestore& operator=(const BackupRestore&) = delete;

  RestoreResult open();
  // Open for reading between open() and putBack().
  FileHandle file() const { return file_; }
  FileHandle backup() const { return backup_; }
  // Their status when opened.
  const FileStatus& fileStatus() const { return fileStatus_; }
  const FileStatus& backupStatus() const { return backupStatus_; }
  RestoreResult putBack();

  // Whether the backup is under the file's name now (also when a sync
  // after the rename failed).
  bool restored() const { return restored_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& realName() const { return realName_; }
  const std::string& backupName() const { return backupName_; }

 private:
  void closeFiles();
  // Whether both names still reach the files that were opened, as they were.
  bool unchanged();

  FileSystem& fs_;
  std::string fileName_;
  std::string realName_;
  std::string backupName_;
  FileHandle file_ = FileHandle::None;
  FileHandle backup_ = FileHandle::None;
  FileStatus fileStatus_;
  FileStatus backupStatus_;
  bool restored_ = false;
};

}  // namespace railfix
