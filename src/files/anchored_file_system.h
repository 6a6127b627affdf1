#pragma once
// The FileSystem of the work on one file of a walked tree (or of a file
// and its backup that must stay in one directory): every call about a name
// in the file's directory (the file, its backup, its temporary files, the
// directory itself) goes through a handle of that directory, reached by
// its route (directory_route.h), so that no directory renamed or swapped
// for a link meanwhile can take the work outside the tree; and there no
// symbolic link is followed: a link is looked at as the link, and neither
// opened nor resolved. A rename or link between that directory and
// another is refused (std::errc::cross_device_link). Other names, and
// every call on an open file, go to the FileSystem below.
//
// The names are the ones the report shows: the directory's name as the
// walk built it (never handed to the system, so a tree deeper than the
// longest path still works) and an entry of it. The handle is opened at
// the first call that needs it and kept until release(), so that files
// waiting for their swap hold none; reopened, the route must reach the
// same directory again.

#include <mutex>
#include <string>

#include "files/directory_route.h"
#include "files/file_system.h"

namespace railfix {

class AnchoredFileSystem final : public FileSystem {
 public:
  // directoryName: the directory's name as the names in it begin ("" for
  // the working directory, else ending in a slash).
  AnchoredFileSystem(FileSystem& below, std::string directoryName, DirectoryRoute route);
  ~AnchoredFileSystem() override;
  AnchoredFileSystem(const AnchoredFileSystem&) = delete;
  AnchoredFileSystem& operator=(const AnchoredFileSystem&) = delete;

  // Closes the directory's handle until the next call needs it.
  void release();

  Result<FileStatus> status(const std::string& name) override;
  Result<FileStatus> linkStatus(const std::string& name) override;
  Result<std::string> resolve(const std::string& name) override;
  Result<> mayCreateIn(const std::string& directory) override;
  Result<> mayReplace(const std::string& name, const FileStatus& file) override;
  Result<std::uint64_t> longestName(const std::string& directory) override;
  Result<> link(const std::string& existing, const std::string& newName) override;
  Result<> linkOpenFile(FileHandle file, const std::string& name, const std::string& newName) override;
  Result<std::string> linkTemporary(const std::string& existing, const std::string& nameTemplate) override;
  Result<> rename(const std::string& from, const std::string& to) override;
  Result<> renameNoReplace(const std::string& from, const std::string& to) override;
  Result<> remove(const std::string& name) override;
  Result<> syncDirectory(const std::string& name) override;
  Result<> createDirectory(const std::string& name) override;
  Result<std::vector<DirectoryEntry>> listDirectory(const std::string& name) override;
  Result<FileHandle> openForReading(const std::string& name) override;
  Result<FileHandle> create(const std::string& name, std::uint32_t permissions) override;
  Result<CreatedFile> createTemporary(const std::string& nameTemplate) override;
  Result<std::size_t> read(FileHandle file, char* data, std::size_t n) override;
  Result<std::size_t> readAt(FileHandle file, char* data, std::size_t n, std::uint64_t offset) override;
  Result<> write(FileHandle file, const char* data, std::size_t n) override;
  Result<std::uint64_t> position(FileHandle file) override;
  Result<> setPosition(FileHandle file, std::uint64_t offset) override;
  Result<FileStatus> statusOf(FileHandle file) override;
  Result<> changeOwner(FileHandle file, FileOwner owner) override;
  Result<> changePermissions(FileHandle file, std::uint32_t permissions) override;
  Result<> sync(FileHandle file) override;
  Result<> syncFileSystem(const std::string& name) override;
  Result<> close(FileHandle file) override;
  Result<bool> lockIfFree(FileHandle file) override;
  Result<FileHandle> duplicate(FileHandle file) override;

 private:
  // Whether name is an entry of the directory, or the directory itself.
  bool inside(const std::string& name) const;
  bool isTheDirectory(const std::string& name) const;
  std::string entryOf(const std::string& name) const;
  Result<DirectoryHandle> directory();

  FileSystem& below_;
  const std::string directoryName_;
  const DirectoryRoute route_;
  std::mutex lock_;
  DirectoryHandle handle_ = DirectoryHandle::None;
};

}  // namespace railfix
