#include "files/in_place_conversion.h"

#include <optional>
#include <utility>

#include "files/directory_route.h"
#include "files/platform.h"

namespace railfix {

namespace {

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kLongestFileName = 255;

// A hard link fails with these where the file system has none, will not make
// one here (another mount of the same file system, too many links already),
// or the kernel refuses a link to another user's file: renaming the file is
// the way left.
bool noHardLinkHere(const std::error_code& error) {
  return error == std::errc::operation_not_permitted || error == std::errc::operation_not_supported ||
         error == std::errc::cross_device_link || error == std::errc::too_many_links ||
         error == std::errc::function_not_supported;
}

InPlaceFailure failure(InPlaceStep step, const std::error_code& error, const std::string& name,
                       const std::string& target = {}) {
  return InPlaceFailure{step, error, name, target};
}

// The same file, unchanged: identity, size and modification time.
bool sameAsRead(const FileStatus& a, const FileStatus& b) {
  return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

}  // namespace

InPlaceResult foreseeInPlace(FileSystem& fs, const std::string& realName, const std::string& backupName,
                             const FileStatus& file) {
  const std::string backupDirectory = directoryOf(backupName);
  if (const Result<std::uint64_t> longest = fs.longestName(backupDirectory);
      longest && lastComponent(backupName).size() > *longest) {
    return failure(InPlaceStep::NameTooLong, std::make_error_code(std::errc::filename_too_long), backupName,
                   std::to_string(*longest));
  }
  const std::string directory = directoryOf(realName);
  if (const Result<> may = fs.mayCreateIn(directory); !may) {
    return failure(InPlaceStep::CreateTemporary, may.error(), directory);
  }
  if (const Result<> may = fs.mayReplace(realName, file); !may) {
    // Busy: Windows' file sharing (FileSystem::mayReplace).
    if (may.error() == std::errc::device_or_resource_busy)
      return failure(InPlaceStep::OpenElsewhere, may.error(), realName);
    return failure(InPlaceStep::StickyDirectory, may.error(), directory);
  }
  return {};
}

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
  closeFiles();
  if (placement_ == Placement::Unchanged) removeTemporary();
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
}

void InPlaceConversion::closeFiles() {
  if (input_ != FileHandle::None) (void)fs_.close(input_);
  if (output_ != FileHandle::None) (void)fs_.close(output_);
  if (lockHolder_ != FileHandle::None) (void)fs_.close(lockHolder_);
  input_ = FileHandle::None;
  output_ = FileHandle::None;
  lockHolder_ = FileHandle::None;
}

void InPlaceConversion::removeTemporary() {
  if (output_ != FileHandle::None) {
    (void)fs_.close(output_);
    output_ = FileHandle::None;
  }
  if (temporaryName_.empty()) return;
  (void)fs_.remove(temporaryName_);
  if (lockHolder_ != FileHandle::None) (void)fs_.close(lockHolder_);
  lockHolder_ = FileHandle::None;
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
  temporarySlot_ = -1;
  temporaryName_.clear();
}

void InPlaceConversion::keepTemporary() {
  if (cleanup_ != nullptr) cleanup_->drop(temporarySlot_);
  temporarySlot_ = -1;
}

InPlaceResult InPlaceConversion::openFile() {
  if (const Result<FileStatus> link = fs_.linkStatus(fileName_);
      link && link->kind == FileKind::SymbolicLink) {
    const Result<std::string> resolved = fs_.resolve(fileName_);
    if (!resolved) return failure(InPlaceStep::OpenFile, resolved.error(), fileName_);
    realName_ = *resolved;
  }
  const Result<FileHandle> input = fs_.openForReading(realName_);
  if (!input) return failure(InPlaceStep::OpenFile, input.error(), realName_);
  input_ = *input;
  const Result<FileStatus> original = fs_.statusOf(input_);
  if (!original) {
    closeFiles();
    return failure(InPlaceStep::OpenFile, original.error(), realName_);
  }
  original_ = *original;
  return {};
}

InPlaceResult InPlaceConversion::open() {
  if (InPlaceResult opened = openFile(); !opened) return opened;
  InPlaceResult created = createTemporary();
  if (!created) closeFiles();
  return created;
}

InPlaceResult InPlaceConversion::createTemporary() {
  // A signal between the creation of the temporary file and its registration
  // would leave the file behind: hold the signals back until it is
  // registered, and keep a handler on another thread (a batch converts on
  // several) waiting until then.
  std::optional<InterruptCleanup::Making> making;
  if (cleanup_ != nullptr) making.emplace(cleanup_);
  const Result<CreatedFile> temporary = fs_.createTemporary(temporaryTemplateFor(realName_));
  // The file stays open: a conversion may be reading it still.
  if (!temporary) return failure(InPlaceStep::CreateTemporary, temporary.error(), directoryOf(realName_));
  output_ = temporary->handle;
  temporaryName_ = temporary->name;
  // Locked, through a handle of its own kept until the swap has renamed it
  // or it is removed: a later run over the directory tells a live
  // conversion's file from one an interrupted run left (a lock nobody
  // holds).
  if (const Result<FileHandle> holder = fs_.duplicate(output_)) {
    lockHolder_ = *holder;
    (void)fs_.lockIfFree(lockHolder_);
  }
  if (cleanup_ != nullptr) temporarySlot_ = cleanup_->add(temporaryName_);
  return {};
}

InPlaceResult InPlaceConversion::finishOutput(Durability durability) {
  // Owner and group first: a change of owner may clear permission bits.
  // Both are best effort: only the superuser may give a file away, and a
  // file system without owners or permission bits refuses; the converted
  // file is usable all the same, as the user's own.
  if (original_.owner) (void)fs_.changeOwner(output_, *original_.owner);
  (void)fs_.changePermissions(output_, original_.permissions & 0777);
  if (const Result<FileStatus> now = fs_.statusOf(input_)) atEnd_ = *now;
  if (const Result<FileStatus> written = fs_.statusOf(output_)) written_ = written->identity;
  if (durability == Durability::SyncEach) {
    if (const Result<> synced = fs_.sync(output_); !synced) {
      const std::string name = temporaryName_;
      discard();
      return failure(InPlaceStep::SyncTemporary, synced.error(), name);
    }
  }
  const Result<> closed = fs_.close(output_);
  output_ = FileHandle::None;
  if (!closed) {
    const std::string name = temporaryName_;
    discard();
    return failure(InPlaceStep::CloseTemporary, closed.error(), name);
  }
  // A single conversion keeps the file open, to link the backup from it; a
  // batch, which holds many conversions for its swap, lets it go. So does a
  // platform that links names only, where the open file would keep the
  // swap from renaming over it (Windows).
  if (durability == Durability::Deferred || !linksOpenFiles()) {
    (void)fs_.close(input_);
    input_ = FileHandle::None;
  }
  return {};
}

void InPlaceConversion::discard() {
  closeFiles();
  removeTemporary();
  placement_ = Placement::Unchanged;
}

bool InPlaceConversion::isTheFile(const Result<FileStatus>& status) const {
  return status && status->identity == original_.identity;
}

InPlaceResult InPlaceConversion::checkUnchanged() {
  const Result<FileStatus> now = fs_.status(realName_);
  if (!now && now.error() == directoryReplacedError()) {
    discard();
    return failure(InPlaceStep::DirectoryReplaced, now.error(), realName_);
  }
  const bool same = now && sameAsRead(*now, original_) && (!atEnd_ || sameAsRead(*atEnd_, original_));
  if (same) return {};
  discard();
  return failure(InPlaceStep::ChangedMeanwhile, now ? std::error_code() : now.error(), realName_);
}

InPlaceResult InPlaceConversion::placeBackup(Durability durability) {
  if (InPlaceResult unchanged = checkUnchanged(); !unchanged) return unchanged;
  Result<> linked;
  std::string linkName = backupName_;
  if (mode_ == BackupMode::Create && isTheFile(fs_.linkStatus(backupName_))) {
    // A second name of the file itself: the backup is in place already.
    backupWasTheFile_ = true;
  } else if (mode_ == BackupMode::Replace) {
    // A link cannot replace a name: link under a fresh name beside the old
    // backup, then rename that over it, which replaces in one step.
    std::optional<InterruptCleanup::Making> making;
    if (cleanup_ != nullptr) making.emplace(cleanup_);
    const Result<std::string> fresh = fs_.linkTemporary(realName_, temporaryTemplateFor(backupName_));
    if (fresh) {
      linkName = *fresh;
      const int slot = cleanup_ != nullptr ? cleanup_->add(linkName) : -1;
      making.reset();
      const Result<> renamed = fs_.rename(linkName, backupName_);
      if (!renamed) (void)fs_.remove(linkName);
      if (cleanup_ != nullptr) cleanup_->drop(slot);
      if (!renamed) {
        discard();
        return failure(InPlaceStep::RenameBackup, renamed.error(), linkName, backupName_);
      }
    } else {
      linkName = temporaryTemplateFor(backupName_);
      linked = fresh.error();
    }
  } else if (input_ != FileHandle::None) {
    linked = fs_.linkOpenFile(input_, realName_, backupName_);
  } else {
    linked = fs_.link(realName_, backupName_);
  }

  if (linked) {
    placement_ = Placement::BackupBeside;
    madeBackup_ = mode_ == BackupMode::Create && !backupWasTheFile_;
  } else if (noHardLinkHere(linked.error())) {
    const Result<> moved = mode_ == BackupMode::Replace ? fs_.rename(realName_, backupName_)
                                                        : fs_.renameNoReplace(realName_, backupName_);
    if (!moved) {
      discard();
      return failure(InPlaceStep::MoveFileToBackup, moved.error(), realName_, backupName_);
    }
    placement_ = Placement::FileUnderBackup;
    madeBackup_ = mode_ == BackupMode::Create;
  } else {
    discard();
    return failure(InPlaceStep::LinkBackup, linked.error(), realName_, linkName);
  }

  // The backup must be on disk before the file's name is given to the
  // conversion, or a power cut could keep the new name and lose the old.
  // Without a hard link the file's name stands empty now: the swap goes on
  // at once, as in a single conversion.
  const bool swapNow = placement_ == Placement::FileUnderBackup;
  if (durability == Durability::SyncEach || swapNow) {
    if (const Result<> synced = fs_.syncDirectory(directoryOf(backupName_)); !synced) {
      keepTemporary();
      return failure(InPlaceStep::SyncBackupDirectory, synced.error(), directoryOf(backupName_));
    }
  }
  if (swapNow) return replaceFile(Durability::SyncEach);
  return {};
}

void InPlaceConversion::undoBackup() {
  if (!madeBackup_) return;
  if (placement_ == Placement::BackupBeside) {
    if (isTheFile(fs_.linkStatus(backupName_)) && fs_.remove(backupName_)) {
      removeTemporary();
      placement_ = Placement::Unchanged;
    }
  } else if (placement_ == Placement::FileUnderBackup) {
    if (fs_.renameNoReplace(backupName_, realName_)) {
      removeTemporary();
      placement_ = Placement::Unchanged;
    }
  }
}

InPlaceResult InPlaceConversion::replaceFile(Durability durability) {
  if (placement_ == Placement::Converted) return {};  // swapped at once, without a hard link
  if (const Result<> renamed = fs_.rename(temporaryName_, realName_); !renamed) {
    const InPlaceFailure failed =
        failure(InPlaceStep::ReplaceFile, renamed.error(), temporaryName_, realName_);
    undoBackup();
    if (placement_ != Placement::Unchanged) keepTemporary();
    return failed;
  }
  closeFiles();
  keepTemporary();
  temporaryName_.clear();
  placement_ = Placement::Converted;
  if (durability == Durability::SyncEach) {
    if (const Result<> synced = fs_.syncDirectory(directoryOf(realName_)); !synced) {
      return failure(InPlaceStep::SyncFileDirectory, synced.error(), directoryOf(realName_));
    }
  }
  return {};
}

InPlaceResult InPlaceConversion::confirmConverted() {
  const Result<FileStatus> now = fs_.linkStatus(realName_);
  if (placement_ == Placement::Converted && written_ && now && now->identity == *written_) return {};
  return failure(InPlaceStep::ChangedMeanwhile, now ? std::error_code() : now.error(), realName_);
}

}  // namespace railfix
