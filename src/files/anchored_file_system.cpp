/*
 * Sorts calls by the text of the name they are given: an entry of the directory is cut to its last
 * component and handed to below_ with the directory's handle, while a name elsewhere passes to
 * below_ as it stands. The handle comes from directory(), which opens the route on demand under
 * lock_; if that fails, the call returns the route's error and does nothing more. Temporary names
 * that below_ makes up come back with directoryName_ in front, so that a caller can pass them in
 * again. Calls on an open file are plain forwards.
 */
#include "files/anchored_file_system.h"

#include <utility>

namespace railfix {

namespace {

const std::error_code kAcross = std::make_error_code(std::errc::cross_device_link);
// The same condition POSIX open reports for a symbolic link it was told not to follow (ELOOP).
const std::error_code kLink = std::make_error_code(std::errc::too_many_symbolic_link_levels);

}  // namespace

// Only stores the route: one that cannot be reached shows as an error of the first call that needs
// the handle, not here.
AnchoredFileSystem::AnchoredFileSystem(FileSystem& below, std::string directoryName, DirectoryRoute route)
    : below_(below), directoryName_(std::move(directoryName)), route_(std::move(route)) {}

AnchoredFileSystem::~AnchoredFileSystem() { release(); }

// Setting handle_ back to None makes a second release(), or the destructor after one, do nothing.
// lock_ covers opening and closing the handle, not the calls made with it, so release() belongs
// where no other call is still using the handle.
void AnchoredFileSystem::release() {
  const std::lock_guard<std::mutex> held(lock_);
  if (handle_ != DirectoryHandle::None) (void)below_.closeDirectory(handle_);
  handle_ = DirectoryHandle::None;
}

// Holds lock_ across the whole opening, so that two threads arriving together share one handle
// instead of each opening its own and losing one.
Result<DirectoryHandle> AnchoredFileSystem::directory() {
  const std::lock_guard<std::mutex> held(lock_);
  if (handle_ == DirectoryHandle::None) {
    const Result<DirectoryHandle> opened = openRoute(below_, route_);
    // handle_ is still None here, so a failed opening is not remembered and the next call tries
    // the route again.
    if (!opened) return opened.error();
    handle_ = *opened;
  }
  return handle_;
}

// Compares spelling, not identity: with directoryName_ "tree/sub/" the name "tree/sub/" matches
// and "tree/sub" does not. The working directory has the empty name, so its two usual spellings
// are accepted as well.
bool AnchoredFileSystem::isTheDirectory(const std::string& name) const {
  return name == directoryName_ || (directoryName_.empty() && (name == "." || name == "./"));
}

// Takes direct entries only. With directoryName_ "tree/sub/", "tree/sub/a.cir" is inside, but
// "tree/sub/deep/a.cir" has the prefix "tree/sub/deep/" and goes to below_.
bool AnchoredFileSystem::inside(const std::string& name) const {
  return isTheDirectory(name) || directoryPrefix(name) == directoryName_;
}

std::string AnchoredFileSystem::entryOf(const std::string& name) const { return lastComponent(name); }

Result<FileStatus> AnchoredFileSystem::status(const std::string& name) { return linkStatus(name); }

Result<FileStatus> AnchoredFileSystem::linkStatus(const std::string& name) {
  if (!inside(name)) return below_.linkStatus(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  // The directory is no entry of itself, so its status is asked of the handle, not by a name.
  if (isTheDirectory(name)) return below_.statusOfDirectory(*at);
  return below_.linkStatusIn(*at, entryOf(name));
}

// Inside the directory nothing is left to resolve once the entry is known to be no link, so the
// name comes back unchanged. A missing entry gives the error of linkStatus().
Result<std::string> AnchoredFileSystem::resolve(const std::string& name) {
  if (!inside(name)) return below_.resolve(name);
  const Result<FileStatus> entry = linkStatus(name);
  if (!entry) return entry.error();
  if (entry->kind == FileKind::SymbolicLink) return kLink;
  return name;
}

// The argument names a directory, so isTheDirectory() decides and not inside(): a file's name here
// would go to below_.
Result<> AnchoredFileSystem::mayCreateIn(const std::string& name) {
  if (!isTheDirectory(name)) return below_.mayCreateIn(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.mayCreateInDirectory(*at);
}

Result<> AnchoredFileSystem::mayReplace(const std::string& name, const FileStatus& file) {
  if (!inside(name)) return below_.mayReplace(name, file);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.mayReplaceIn(*at, entryOf(name), file);
}

Result<std::uint64_t> AnchoredFileSystem::longestName(const std::string& name) {
  if (!isTheDirectory(name)) return below_.longestName(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.longestNameIn(*at);
}

// The pattern of the calls with two names: both outside go below by name, exactly one inside is
// refused before any handle is opened, and both inside share the one handle. From "tree/sub/a" to
// "tree/other/a" the first test fails, the second holds, and kAcross is returned.
Result<> AnchoredFileSystem::link(const std::string& existing, const std::string& newName) {
  if (!inside(existing) && !inside(newName)) return below_.link(existing, newName);
  if (!inside(existing) || !inside(newName)) return kAcross;
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.linkIn(*at, entryOf(existing), entryOf(newName));
}

Result<> AnchoredFileSystem::linkOpenFile(FileHandle file, const std::string& name,
                                          const std::string& newName) {
  if (!inside(name) && !inside(newName)) return below_.linkOpenFile(file, name, newName);
  if (!inside(name) || !inside(newName)) return kAcross;
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.linkOpenFileIn(file, *at, entryOf(name), entryOf(newName));
}

Result<std::string> AnchoredFileSystem::linkTemporary(const std::string& existing,
                                                      const std::string& nameTemplate) {
  if (!inside(existing) && !inside(nameTemplate)) return below_.linkTemporary(existing, nameTemplate);
  if (!inside(existing) || !inside(nameTemplate)) return kAcross;
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  const Result<std::string> linked = below_.linkTemporaryIn(*at, entryOf(existing), entryOf(nameTemplate));
  if (!linked) return linked.error();
  // below_ saw only the entry's name; with the directory in front, inside() recognises the result
  // when it is later renamed or removed.
  return directoryName_ + *linked;
}

Result<> AnchoredFileSystem::rename(const std::string& from, const std::string& to) {
  if (!inside(from) && !inside(to)) return below_.rename(from, to);
  if (!inside(from) || !inside(to)) return kAcross;
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.renameIn(*at, entryOf(from), entryOf(to));
}

// Whether the new name is taken is left to the single call below: a test made here first could be
// outdated by the time of the rename.
Result<> AnchoredFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!inside(from) && !inside(to)) return below_.renameNoReplace(from, to);
  if (!inside(from) || !inside(to)) return kAcross;
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.renameNoReplaceIn(*at, entryOf(from), entryOf(to));
}

Result<> AnchoredFileSystem::remove(const std::string& name) {
  if (!inside(name)) return below_.remove(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.removeIn(*at, entryOf(name));
}

// Syncs through the same handle the renames and links went through, so it reaches the directory
// they changed even if its name has moved since.
Result<> AnchoredFileSystem::syncDirectory(const std::string& name) {
  if (!isTheDirectory(name)) return below_.syncDirectory(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.syncDirectoryIn(*at);
}

Result<> AnchoredFileSystem::createDirectory(const std::string& name) {
  // Covers the directory's own name too, and refuses without opening the route.
  if (inside(name)) return std::make_error_code(std::errc::operation_not_permitted);
  return below_.createDirectory(name);
}

Result<std::vector<DirectoryEntry>> AnchoredFileSystem::listDirectory(const std::string& name) {
  if (!isTheDirectory(name)) return below_.listDirectory(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  // Entries are passed on as below_ lists them, without directoryName_ in front.
  return below_.listDirectoryIn(*at);
}

Result<FileHandle> AnchoredFileSystem::openForReading(const std::string& name) {
  if (!inside(name)) return below_.openForReading(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.openForReadingIn(*at, entryOf(name));
}

Result<FileHandle> AnchoredFileSystem::create(const std::string& name, std::uint32_t permissions) {
  // Nothing of a walk's work creates a file by its name in the tree.
  if (inside(name)) return std::make_error_code(std::errc::operation_not_permitted);
  return below_.create(name, permissions);
}

Result<CreatedFile> AnchoredFileSystem::createTemporary(const std::string& nameTemplate) {
  if (!inside(nameTemplate)) return below_.createTemporary(nameTemplate);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  const Result<CreatedFile> created = below_.createTemporaryIn(*at, entryOf(nameTemplate));
  if (!created) return created.error();
  return CreatedFile{directoryName_ + created->name, created->handle};
}

// An open file is known by its handle alone, so from here on the forwards need neither the route
// nor lock_, and release() closes none of these files.
Result<std::size_t> AnchoredFileSystem::read(FileHandle file, char* data, std::size_t n) {
  return below_.read(file, data, n);
}

Result<std::size_t> AnchoredFileSystem::readAt(FileHandle file, char* data, std::size_t n,
                                               std::uint64_t offset) {
  return below_.readAt(file, data, n, offset);
}

Result<> AnchoredFileSystem::write(FileHandle file, const char* data, std::size_t n) {
  return below_.write(file, data, n);
}

Result<std::uint64_t> AnchoredFileSystem::position(FileHandle file) { return below_.position(file); }

Result<> AnchoredFileSystem::setPosition(FileHandle file, std::uint64_t offset) {
  return below_.setPosition(file, offset);
}

Result<FileStatus> AnchoredFileSystem::statusOf(FileHandle file) { return below_.statusOf(file); }

Result<> AnchoredFileSystem::changeOwner(FileHandle file, FileOwner owner) {
  return below_.changeOwner(file, owner);
}

Result<> AnchoredFileSystem::changePermissions(FileHandle file, std::uint32_t permissions) {
  return below_.changePermissions(file, permissions);
}

Result<> AnchoredFileSystem::sync(FileHandle file) { return below_.sync(file); }

// Any name inside stands for the directory: the handle alone picks the file system, and the entry
// is not looked up.
Result<> AnchoredFileSystem::syncFileSystem(const std::string& name) {
  if (!inside(name)) return below_.syncFileSystem(name);
  const Result<DirectoryHandle> at = directory();
  if (!at) return at.error();
  return below_.syncFileSystemOf(*at);
}

Result<> AnchoredFileSystem::close(FileHandle file) { return below_.close(file); }

Result<bool> AnchoredFileSystem::lockIfFree(FileHandle file) { return below_.lockIfFree(file); }

Result<FileHandle> AnchoredFileSystem::duplicate(FileHandle file) { return below_.duplicate(file); }

}  // namespace railfix
