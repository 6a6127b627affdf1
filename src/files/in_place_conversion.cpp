#include "files/in_place_conversion.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace railfix {

namespace {

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kLongestFileName = 255;

// A hard link fails with these where the file system has none, will not make
// one here (another mount of the same file system, too many links already),
// or the kernel refuses a link to another user's file: renaming the file is
// the way left.
bool noHardLinkHere(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK || error == ENOSYS;
}

InPlaceFailure failure(InPlaceStep step, int error, const std::string& name, const std::string& target = {}) {
  return InPlaceFailure{step, error, name, target};
}

}  // namespace

std::string temporaryTemplateFor(const std::string& name) {
  const std::string prefix = ".";
  const std::string suffix = ".railfix-XXXXXX";
  std::string base = lastComponent(name);
  if (prefix.size() + base.size() + suffix.size() > kLongestFileName) {
    base.resize(kLongestFileName - prefix.size() - suffix.size());
  }
  return directoryPrefix(name) + prefix + base + suffix;
}

InPlaceConversion::InPlaceConversion(FileSystem& fs, std::string fileName, std::string backupName,
                                     BackupMode mode, InterruptCleanup* cleanup)
    : fs_(fs),
      fileName_(std::move(fileName)),
      realName_(fileName_),
      backupName_(std::move(backupName)),
      mode_(mode),
      cleanup_(cleanup) {}

InPlaceConversion::~InPlaceConversion() {
  closeDescriptors();
  if (placement_ == Placement::Unchanged) removeTemporary();
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
}

void InPlaceConversion::closeDescriptors() {
  if (inFd_ >= 0) fs_.close(inFd_);
  if (outFd_ >= 0) fs_.close(outFd_);
  inFd_ = -1;
  outFd_ = -1;
}

void InPlaceConversion::removeTemporary() {
  if (outFd_ >= 0) {
    fs_.close(outFd_);
    outFd_ = -1;
  }
  if (temporaryName_.empty()) return;
  fs_.remove(temporaryName_);
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
  temporarySlot_ = -1;
  temporaryName_.clear();
}

void InPlaceConversion::keepTemporary() {
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
  temporarySlot_ = -1;
}

StepResult InPlaceConversion::open() {
  struct stat link {};
  if (fs_.linkStatus(fileName_, link) == 0 && S_ISLNK(link.st_mode)) {
    if (const int error = fs_.resolve(fileName_, realName_); error != 0) {
      return failure(InPlaceStep::OpenFile, error, fileName_);
    }
  }
  if (const int error = fs_.openForReading(realName_, inFd_); error != 0) {
    inFd_ = -1;
    return failure(InPlaceStep::OpenFile, error, realName_);
  }
  if (const int error = fs_.descriptorStatus(inFd_, original_); error != 0) {
    closeDescriptors();
    return failure(InPlaceStep::OpenFile, error, realName_);
  }
  std::string name = temporaryTemplateFor(realName_);
  // A signal between the creation of the temporary file and its registration
  // would leave the file behind: hold the signals back until it is
  // registered, and keep a handler on another thread (a batch converts on
  // several) waiting until then.
  std::optional<InterruptCleanup::Making> making;
  if (cleanup_ != nullptr) making.emplace(cleanup_);
  if (const int error = fs_.createTemporary(name, outFd_); error != 0) {
    outFd_ = -1;
    closeDescriptors();
    return failure(InPlaceStep::CreateTemporary, error, directoryOf(realName_));
  }
  temporaryName_ = name;
  if (cleanup_ != nullptr) temporarySlot_ = cleanup_->add(temporaryName_);
  return std::nullopt;
}

StepResult InPlaceConversion::finishOutput(Durability durability) {
  // Owner and group first: a change of owner may clear permission bits.
  // Both are best effort: only the superuser may give a file away, and a
  // file system without owners or permission bits refuses; the converted
  // file is usable all the same, as the user's own.
  (void)fs_.changeOwner(outFd_, original_.st_uid, original_.st_gid);
  (void)fs_.changePermissions(outFd_, original_.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
  if (durability == Durability::SyncEach) {
    if (const int error = fs_.sync(outFd_); error != 0) {
      const std::string name = temporaryName_;
      discard();
      return failure(InPlaceStep::SyncTemporary, error, name);
    }
  }
  const int closeError = fs_.close(outFd_);
  outFd_ = -1;
  if (closeError != 0) {
    const std::string name = temporaryName_;
    discard();
    return failure(InPlaceStep::CloseTemporary, closeError, name);
  }
  if (inFd_ >= 0) fs_.close(inFd_);
  inFd_ = -1;
  return std::nullopt;
}

void InPlaceConversion::discard() {
  closeDescriptors();
  removeTemporary();
  placement_ = Placement::Unchanged;
}

StepResult InPlaceConversion::placeBackup(Durability durability) {
  int linkError = 0;
  std::string linkName = backupName_;
  if (mode_ == BackupMode::Replace) {
    // A link cannot replace a name: link under a fresh name beside the old
    // backup, then rename that over it, which replaces in one step.
    linkName = temporaryTemplateFor(backupName_);
    std::optional<InterruptCleanup::Making> making;
    if (cleanup_ != nullptr) making.emplace(cleanup_);
    linkError = fs_.linkTemporary(realName_, linkName);
    if (linkError == 0) {
      const int slot = cleanup_ != nullptr ? cleanup_->add(linkName) : -1;
      making.reset();
      const int renameError = fs_.rename(linkName, backupName_);
      if (renameError != 0) fs_.remove(linkName);
      if (cleanup_ != nullptr) cleanup_->drop(slot);
      if (renameError != 0) {
        discard();
        return failure(InPlaceStep::RenameBackup, renameError, linkName, backupName_);
      }
    }
  } else {
    linkError = fs_.link(realName_, backupName_);
  }

  if (linkError == 0) {
    placement_ = Placement::BackupBeside;
  } else if (noHardLinkHere(linkError)) {
    const int error = mode_ == BackupMode::Replace ? fs_.rename(realName_, backupName_)
                                                   : fs_.renameNoReplace(realName_, backupName_);
    if (error != 0) {
      discard();
      return failure(InPlaceStep::MoveFileToBackup, error, realName_, backupName_);
    }
    placement_ = Placement::FileUnderBackup;
  } else {
    discard();
    return failure(InPlaceStep::LinkBackup, linkError, realName_, linkName);
  }

  // The backup must be on disk before the file's name is given to the
  // conversion, or a power cut could keep the new name and lose the old.
  if (durability == Durability::SyncEach) {
    if (const int error = fs_.syncDirectory(directoryOf(backupName_)); error != 0) {
      keepTemporary();
      return failure(InPlaceStep::SyncBackupDirectory, error, directoryOf(backupName_));
    }
  }
  return std::nullopt;
}

StepResult InPlaceConversion::replaceFile(Durability durability) {
  if (const int error = fs_.rename(temporaryName_, realName_); error != 0) {
    keepTemporary();
    return failure(InPlaceStep::ReplaceFile, error, temporaryName_, realName_);
  }
  keepTemporary();
  temporaryName_.clear();
  placement_ = Placement::Converted;
  if (durability == Durability::SyncEach) {
    if (const int error = fs_.syncDirectory(directoryOf(realName_)); error != 0) {
      return failure(InPlaceStep::SyncFileDirectory, error, directoryOf(realName_));
    }
  }
  return std::nullopt;
}

}  // namespace railfix
