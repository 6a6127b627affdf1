#pragma once
// Every file operation of the modes goes through FileSystem: the dialogue's
// checks, reading the netlist, the temporary file a conversion is written
// to, and the links and renames that put it in place. Each member makes one
// system call, or a small fixed group of them, and returns a Result
// (files/result.h). The members call the system, through the one
// implementation file of the platform the program is built for
// (file_system_posix.cpp); a test derives from the class to record the
// calls or to make one of them fail.
//
// The types are the interface's own, so that no platform's header reaches
// the modes: what a file is (FileStatus), and an open file (FileHandle).

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/result.h"

namespace railfix {

// An open file as the platform names it: a descriptor on POSIX, a handle on
// Windows.
enum class FileHandle : std::intptr_t { None = -1 };

enum class FileKind { Regular, Directory, SymbolicLink, Other };

// Two names reach the same file exactly when their identities are equal:
// the device and the inode on POSIX; on Windows the volume serial number
// and the file index. The volume alone tells whether two files are on one
// file system.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Where the platform has owners (POSIX): the file's user and group.
struct FileOwner {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
};

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  // The POSIX permission bits with set-user-ID, set-group-ID and sticky
  // (07777); where there are none, what the file allows as such bits.
  std::uint32_t permissions = 0;
  std::chrono::system_clock::time_point modified{};
  std::uint64_t links = 1;
  std::optional<FileOwner> owner;  // none where the platform has no owners
  FileIdentity identity;
};

// One name in a directory, and what the name itself is: a symbolic link is
// a SymbolicLink, whatever it points at (a walk follows none).
struct DirectoryEntry {
  std::string name;  // within the directory, never "." or ".."
  FileKind kind = FileKind::Other;
};

// An open directory, through which names in it are reached whatever
// becomes of the names above it: a descriptor on POSIX; on Windows a handle
// that keeps the directory from being renamed or removed while it is open,
// with the directory's name.
enum class DirectoryHandle : std::intptr_t { None = -1 };

// A file createTemporary made, and its name.
struct CreatedFile {
  std::string name;
  FileHandle handle = FileHandle::None;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Questions about names.
  virtual Result<FileStatus> status(const std::string& name);      // follows symbolic links
  virtual Result<FileStatus> linkStatus(const std::string& name);  // the name itself
  // The absolute name, free of symbolic links, of the file a name reaches.
  virtual Result<std::string> resolve(const std::string& name);
  // Whether this process may create and remove names in the directory,
  // judged with its effective user and group, as the calls would judge it.
  virtual Result<> mayCreateIn(const std::string& directory);
  // Whether this process may rename over or remove name, a name of file,
  // in its directory, beyond mayCreateIn: a sticky directory (POSIX) lets
  // only the owner of the file or of the directory do that; fails with
  // std::errc::operation_not_permitted. On Windows a file another program
  // holds open without delete sharing cannot be renamed over: fails with
  // std::errc::device_or_resource_busy.
  virtual Result<> mayReplace(const std::string& name, const FileStatus& file);
  // The longest name, in bytes, the file system of directory takes for an
  // entry in it (NAME_MAX on POSIX).
  virtual Result<std::uint64_t> longestName(const std::string& directory);

  // Changes to names.
  // A second name for a file; fails with std::errc::file_exists rather than
  // replace one.
  virtual Result<> link(const std::string& existing, const std::string& newName);
  // A second name for the open file itself, whatever is under its name
  // now, where the platform can link an open file (on Linux through
  // /proc/self/fd); elsewhere a second name for what is under name. Fails
  // with std::errc::file_exists rather than replace one.
  virtual Result<> linkOpenFile(FileHandle file, const std::string& name, const std::string& newName);
  // A second name for a file, made from a template as createTemporary makes
  // one; gives the new name.
  virtual Result<std::string> linkTemporary(const std::string& existing, const std::string& nameTemplate);
  // Replaces whatever is under to, in one step.
  virtual Result<> rename(const std::string& from, const std::string& to);
  // As rename, but fails with std::errc::file_exists when something is
  // under to already.
  virtual Result<> renameNoReplace(const std::string& from, const std::string& to);
  // Removes one name of a file (never a directory).
  virtual Result<> remove(const std::string& name);
  // Makes the directory's entries durable: names created, linked or renamed
  // in it survive a power cut once this has succeeded.
  virtual Result<> syncDirectory(const std::string& name);
  // A new, empty directory; fails with std::errc::file_exists when the name
  // is taken.
  virtual Result<> createDirectory(const std::string& name);
  // The names in a directory, in no particular order.
  virtual Result<std::vector<DirectoryEntry>> listDirectory(const std::string& name);

  // Open files, never inherited by a program this one starts.
  virtual Result<FileHandle> openForReading(const std::string& name);
  // Creates a file that does not exist yet, with exactly these permission
  // bits whatever the umask; fails with std::errc::file_exists rather than
  // open another.
  virtual Result<FileHandle> create(const std::string& name, std::uint32_t permissions);
  // Creates a new, empty file, readable and writable by its owner only. The
  // template ends in "XXXXXX", which is replaced by characters that make it
  // a name nobody has taken.
  virtual Result<CreatedFile> createTemporary(const std::string& nameTemplate);
  // Reads up to n bytes; gives 0 at the end of the file.
  virtual Result<std::size_t> read(FileHandle file, char* data, std::size_t n);
  // Reads up to n bytes at offset, leaving the file's own position alone;
  // gives 0 past the end of the file.
  virtual Result<std::size_t> readAt(FileHandle file, char* data, std::size_t n, std::uint64_t offset);
  // Writes all n bytes, however often the system takes fewer or is
  // interrupted.
  virtual Result<> write(FileHandle file, const char* data, std::size_t n);
  // Where the next read or write of the file begins, and moving it.
  virtual Result<std::uint64_t> position(FileHandle file);
  virtual Result<> setPosition(FileHandle file, std::uint64_t offset);
  virtual Result<FileStatus> statusOf(FileHandle file);
  virtual Result<> changeOwner(FileHandle file, FileOwner owner);
  virtual Result<> changePermissions(FileHandle file, std::uint32_t permissions);
  // Makes the file's bytes and attributes durable.
  virtual Result<> sync(FileHandle file);
  // Makes everything written to the file system that holds the named file or
  // directory durable, all at once: for a batch of files, in place of a sync
  // of each.
  virtual Result<> syncFileSystem(const std::string& name);
  virtual Result<> close(FileHandle file);
  // Takes an exclusive lock on the open file that lasts while this process
  // holds it open (flock on POSIX; on Windows LockFileEx of a byte far past
  // any a file holds, so that writes through other handles go on), without
  // waiting:
  // true when taken, false when another process holds one. A conversion's
  // temporary file is locked so: one whose lock is free is an interrupted
  // run's.
  virtual Result<bool> lockIfFree(FileHandle file);
  // A second handle of the open file, which keeps it open (and a lock taken
  // through it) when the first is closed.
  virtual Result<FileHandle> duplicate(FileHandle file);

  // Names in an open directory. Each call is about one entry of the
  // directory (a name without a slash) and never follows a symbolic link
  // there: a link is an entry like any other, opened as a file by none.
  // A directory as a name gives it: its symbolic links are followed, as a
  // name the user gave is.
  virtual Result<DirectoryHandle> openDirectory(const std::string& name);
  // A directory of the directory; fails (std::errc::not_a_directory or
  // std::errc::too_many_symbolic_link_levels) for a symbolic link.
  virtual Result<DirectoryHandle> openDirectoryIn(DirectoryHandle directory, const std::string& name);
  virtual Result<> closeDirectory(DirectoryHandle directory);
  virtual Result<FileStatus> statusOfDirectory(DirectoryHandle directory);
  virtual Result<std::vector<DirectoryEntry>> listDirectoryIn(DirectoryHandle directory);
  virtual Result<FileStatus> linkStatusIn(DirectoryHandle directory, const std::string& name);
  // Fails for a symbolic link.
  virtual Result<FileHandle> openForReadingIn(DirectoryHandle directory, const std::string& name);
  // As createTemporary; the name given is the entry's.
  virtual Result<CreatedFile> createTemporaryIn(DirectoryHandle directory, const std::string& nameTemplate);
  virtual Result<> linkIn(DirectoryHandle directory, const std::string& existing, const std::string& newName);
  // As linkOpenFile, both names in the directory.
  virtual Result<> linkOpenFileIn(FileHandle file, DirectoryHandle directory, const std::string& name,
                                  const std::string& newName);
  virtual Result<std::string> linkTemporaryIn(DirectoryHandle directory, const std::string& existing,
                                              const std::string& nameTemplate);
  virtual Result<> renameIn(DirectoryHandle directory, const std::string& from, const std::string& to);
  virtual Result<> renameNoReplaceIn(DirectoryHandle directory, const std::string& from,
                                     const std::string& to);
  virtual Result<> removeIn(DirectoryHandle directory, const std::string& name);
  virtual Result<> syncDirectoryIn(DirectoryHandle directory);
  virtual Result<> mayCreateInDirectory(DirectoryHandle directory);
  virtual Result<> mayReplaceIn(DirectoryHandle directory, const std::string& name, const FileStatus& file);
  virtual Result<std::uint64_t> longestNameIn(DirectoryHandle directory);
  virtual Result<> syncFileSystemOf(DirectoryHandle directory);
};

FileSystem& systemFileSystem();

// Names taken apart as the system takes them: everything up to and with the
// last slash (on Windows "/" or "\\", or a drive's "C:") is the directory,
// the rest the name within it.
// The directory part with its slash, "" for a name in the working directory.
std::string directoryPrefix(const std::string& name);
// The directory a name is in, as a name of its own ("." for the working one).
std::string directoryOf(const std::string& name);
// The name within the directory.
std::string lastComponent(const std::string& name);
// The name written with "/" between its parts, as a diff names a file for
// patch and git apply: on Windows each "\\" becomes "/"; elsewhere, where
// "\\" is a character of a name, the name is unchanged.
std::string slashedName(const std::string& name);

}  // namespace railfix
