#include "files/backup_restore.h"

#include <utility>

namespace railfix {

namespace {

RestoreFailure failure(RestoreStep step, const std::error_code& error, const std::string& name,
                       const std::string& target = {}) {
  return RestoreFailure{step, error, name, target};
}

// The same file, unchanged: identity, size and modification time.
bool sameAsRead(const FileStatus& a, const FileStatus& b) {
  return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

}  // namespace

BackupRestore::BackupRestore(FileSystem& fs, std::string fileName, std::string backupName)
    : fs_(fs), fileName_(std::move(fileName)), realName_(fileName_), backupName_(std::move(backupName)) {}

BackupRestore::~BackupRestore() { closeFiles(); }

void BackupRestore::closeFiles() {
  if (file_ != FileHandle::None) (void)fs_.close(file_);
  if (backup_ != FileHandle::None) (void)fs_.close(backup_);
  file_ = FileHandle::None;
  backup_ = FileHandle::None;
}

RestoreResult BackupRestore::open() {
  const Result<FileStatus> link = fs_.linkStatus(fileName_);
  if (!link) return failure(RestoreStep::LookAtFile, link.error(), fileName_);
  if (link->kind == FileKind::SymbolicLink) return failure(RestoreStep::FileIsALink, {}, fileName_);
  const Result<FileStatus> file = fs_.linkStatus(realName_);
  if (!file) return failure(RestoreStep::LookAtFile, file.error(), realName_);
  if (file->kind != FileKind::Regular) return failure(RestoreStep::FileNotRegular, {}, fileName_);

  const Result<FileStatus> backup = fs_.linkStatus(backupName_);
  if (!backup) {
    if (backup.error() == std::errc::no_such_file_or_directory)
      return failure(RestoreStep::NoBackup, backup.error(), backupName_);
    return failure(RestoreStep::LookAtBackup, backup.error(), backupName_);
  }
  if (backup->kind != FileKind::Regular) return failure(RestoreStep::BackupNotRegular, {}, backupName_);
  if (backup->identity == file->identity) return failure(RestoreStep::BackupIsTheFile, {}, backupName_);

  const Result<FileHandle> openedFile = fs_.openForReading(realName_);
  if (!openedFile) return failure(RestoreStep::OpenFile, openedFile.error(), realName_);
  file_ = *openedFile;
  const Result<FileHandle> openedBackup = fs_.openForReading(backupName_);
  if (!openedBackup) {
    closeFiles();
    return failure(RestoreStep::OpenBackup, openedBackup.error(), backupName_);
  }
  backup_ = *openedBackup;
  // What was opened is what was looked at: a name replaced in between is
  // another file than the one the look refused or took.
  const Result<FileStatus> fileNow = fs_.statusOf(file_);
  const Result<FileStatus> backupNow = fs_.statusOf(backup_);
  if (!fileNow || !backupNow || fileNow->identity != file->identity ||
      backupNow->identity != backup->identity) {
    closeFiles();
    return failure(RestoreStep::ChangedMeanwhile, {}, fileName_);
  }
  fileStatus_ = *fileNow;
  backupStatus_ = *backupNow;
  return {};
}

bool BackupRestore::unchanged() {
  // When reading ended, through the open files...
  const Result<FileStatus> fileAtEnd = fs_.statusOf(file_);
  const Result<FileStatus> backupAtEnd = fs_.statusOf(backup_);
  if (!fileAtEnd || !backupAtEnd || !sameAsRead(*fileAtEnd, fileStatus_) ||
      !sameAsRead(*backupAtEnd, backupStatus_))
    return false;
  // ... and now, under their names. Both are closed first: Windows renames
  // over no open file.
  closeFiles();
  const Result<FileStatus> file = fs_.linkStatus(realName_);
  const Result<FileStatus> backup = fs_.linkStatus(backupName_);
  return file && backup && sameAsRead(*file, fileStatus_) && sameAsRead(*backup, backupStatus_);
}

RestoreResult BackupRestore::putBack() {
  if (!unchanged()) {
    closeFiles();
    return failure(RestoreStep::ChangedMeanwhile, {}, fileName_);
  }
  // The one step: the file's name goes from the conversion to the old
  // bytes, and the backup name goes with it.
  if (const Result<> renamed = fs_.rename(backupName_, realName_); !renamed)
    return failure(RestoreStep::Rename, renamed.error(), backupName_, realName_);
  restored_ = true;
  // Both directories hold a change: the file's a new entry, the backup's
  // one fewer (the same directory, mostly).
  const std::string fileDirectory = directoryOf(realName_);
  const std::string backupDirectory = directoryOf(backupName_);
  if (const Result<> synced = fs_.syncDirectory(fileDirectory); !synced)
    return failure(RestoreStep::SyncDirectory, synced.error(), fileDirectory);
  if (backupDirectory != fileDirectory) {
    if (const Result<> synced = fs_.syncDirectory(backupDirectory); !synced)
      return failure(RestoreStep::SyncDirectory, synced.error(), backupDirectory);
  }
  return {};
}

}  // namespace railfix
