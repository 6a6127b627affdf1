// The FileSystem and the platform's other services on POSIX (Linux): every
// system header of the file layer is here, and nowhere else.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "files/file_system.h"
#include "files/platform.h"

namespace railfix {

namespace {

// Reads errno at the moment it is called, so it has to come before any other system call, a close
// included, that could overwrite the reason.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }
std::error_code errorOf(int error) { return std::error_code(error, std::generic_category()); }

// A call that returns 0 or -1 with errno.
Result<> outcomeOf(int result) {
  if (result == 0) return {};
  return lastError();
}

// FileHandle::None becomes descriptor -1, which the system refuses with EBADF.
int descriptorOf(FileHandle file) { return static_cast<int>(file); }
FileHandle handleOf(int fd) { return static_cast<FileHandle>(fd); }

// A name handed to the system is a C string: one holding a NUL byte would
// silently name some other file, so it names none.
bool systemName(const std::string& name) { return name.find('\0') == std::string::npos; }

// The answer for a name refused before the system sees it: EINVAL, so that it is not mistaken for
// the ENOENT of a name that is merely absent.
const std::error_code kNoSuchName = errorOf(EINVAL);

// Sockets, pipes and devices all end as Other.
FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return FileKind::Other;
}

FileStatus statusFrom(const struct stat& info) {
  FileStatus status;
  status.kind = kindOf(info.st_mode);
  // st_size is signed: a negative one would turn into a huge unsigned size.
  status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // The mask drops the file type bits, which kindOf has read: 0100644 becomes 0644.
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  // The system clock may count in coarser steps than nanoseconds, and the conversion then loses
  // digits, so it has to be asked for with duration_cast.
  status.modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.owner = FileOwner{static_cast<std::uint32_t>(info.st_uid), static_cast<std::uint32_t>(info.st_gid)};
  // An inode number is unique only within its device, so both halves are needed to tell two files
  // apart.
  status.identity.volume = static_cast<std::uint64_t>(info.st_dev);
  status.identity.file = static_cast<std::uint64_t>(info.st_ino);
  return status;
}

// Callers make the stat call in the argument list. info is taken by reference, so it shows what
// that call filled in, in whatever order the arguments are evaluated; after a failure it is not
// looked at.
Result<FileStatus> statusOrError(int result, const struct stat& info) {
  if (result != 0) return lastError();
  return statusFrom(info);
}

// Fills the trailing "XXXXXX" of a template with characters from the kernel's
// random source (or, where that fails, from the clock), as mkstemp does.
bool fillTemplate(std::string& name) {
  constexpr std::size_t kCount = 6;
  // Refuses a template too short for the six characters before the subtraction could wrap. A name
  // already filled in is normally refused too, so each try needs a fresh copy of the template.
  if (name.size() < kCount || name.compare(name.size() - kCount, kCount, "XXXXXX") != 0) return false;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kCount];
  // Fewer than six bytes counts as a failure as well, so that no unset byte is used. Whether the
  // name is free is settled by the caller's exclusive create or link, not by these characters.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long bits =
        static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(::getpid()) << 20);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(bits);
      bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  // The 62 characters are followed by the array's closing NUL, which the remainder never reaches.
  // A byte of 200 gives 200 % 62 = 14, the letter O.
  for (std::size_t i = 0; i < kCount; ++i) name[name.size() - kCount + i] = kLetters[bytes[i] % 62];
  return true;
}

// Opens a name for a call that needs a descriptor, runs it, and closes.
template <typename Call>
Result<> onOpened(const std::string& name, int flags, Call call) {
  if (!systemName(name)) return kNoSuchName;
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return lastError();
  // The outcome is taken, errno with it, before the descriptor is closed, since close may set
  // errno itself.
  const Result<> result = outcomeOf(call(fd));
  ::close(fd);
  return result;
}

// Whether a sticky directory lets this process replace file: the superuser
// may (CAP_FOWNER), and so may the owner of either.
Result<> stickyAllows(const struct stat& directory, const FileStatus& file) {
  // Without the sticky bit, write permission on the directory decides alone, and that is
  // mayCreateIn's question.
  if ((directory.st_mode & S_ISVTX) == 0) return {};
  const uid_t self = ::geteuid();
  // The effective user counts, as it does for the rename itself. A status without an owner can
  // match only through the superuser or the directory's owner.
  if (self == 0 || self == directory.st_uid || (file.owner && self == file.owner->user)) return {};
  return errorOf(EPERM);
}

// The entries of an open directory, which it closes.
Result<std::vector<DirectoryEntry>> listDescriptor(int fd) {
  // On success the stream owns fd, and closedir closes it; on failure fd is still open and has to
  // be closed here. Either way the caller is done with it.
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    const std::error_code error = lastError();
    ::close(fd);
    return error;
  }
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on a failure, and only errno tells which. It is
    // cleared before each call, because the fstatat below may have left a value from an earlier
    // entry.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    // This view points into the stream's own buffer, which the next readdir may overwrite; the
    // entry therefore gets a copy as a string.
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    DirectoryEntry found{std::string(entryName), FileKind::Other};
    switch (entry->d_type) {
      case DT_REG:
        found.kind = FileKind::Regular;
        break;
      case DT_DIR:
        found.kind = FileKind::Directory;
        break;
      case DT_LNK:
        found.kind = FileKind::SymbolicLink;
        break;
      case DT_UNKNOWN: {
        // Some file systems do not say: ask the name itself.
        struct stat info {};
        // When even this fails, for instance because the entry was removed meanwhile, it stays in
        // the list as Other and does not fail the whole listing.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) found.kind = kindOf(info.st_mode);
        break;
      }
      default:
        break;
    }
    entries.push_back(std::move(found));
  }
  // Read before closedir, which may change errno. After a failure the entries gathered so far are
  // dropped, so a caller never takes part of a directory for all of it.
  const std::error_code error = errno != 0 ? lastError() : std::error_code();
  ::closedir(directory);
  if (error) return error;
  return entries;
}

}  // namespace

// For a symbolic link whose target is gone, this fails with ENOENT, while linkStatus succeeds and
// reports a SymbolicLink.
Result<FileStatus> FileSystem::status(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  struct stat info {};
  return statusOrError(::stat(name.c_str(), &info), info);
}

Result<FileStatus> FileSystem::linkStatus(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  struct stat info {};
  return statusOrError(::lstat(name.c_str(), &info), info);
}

Result<std::string> FileSystem::resolve(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  // Given no buffer, realpath allocates one of the needed length with malloc, so it has to go back
  // through free, not delete.
  const std::unique_ptr<char, decltype(&std::free)> path(::realpath(name.c_str(), nullptr), &std::free);
  if (!path) return lastError();
  return std::string(path.get());
}

Result<> FileSystem::mayCreateIn(const std::string& directory) {
  if (!systemName(directory)) return kNoSuchName;
  // Making or removing an entry takes both write and search permission on the directory. Without
  // AT_EACCESS the real user and group would be judged, not the effective ones.
  return outcomeOf(::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS));
}

Result<> FileSystem::mayReplace(const std::string& name, const FileStatus& file) {
  if (!systemName(name)) return kNoSuchName;
  struct stat directory {};
  // For "a/b" the directory asked is "a/", for a bare "b" it is ".".
  if (::stat(directoryOf(name).c_str(), &directory) != 0) return lastError();
  return stickyAllows(directory, file);
}

Result<std::uint64_t> FileSystem::longestName(const std::string& directory) {
  if (!systemName(directory)) return kNoSuchName;
  // pathconf returns -1 both for a failure and for "no limit", and leaves errno alone in the
  // second case, so errno must be zero beforehand.
  errno = 0;
  const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  if (longest < 0) {
    if (errno != 0) return lastError();
    return std::uint64_t{255};  // no limit told: the common one
  }
  return static_cast<std::uint64_t>(longest);
}

Result<> FileSystem::linkOpenFile(FileHandle file, const std::string& name, const std::string& newName) {
  if (!systemName(name) || !systemName(newName)) return kNoSuchName;
  // The descriptor's entry under /proc is a link to the open file itself,
  // which linkat follows to make a name for it.
  const std::string open = "/proc/self/fd/" + std::to_string(descriptorOf(file));
  // Without AT_SYMLINK_FOLLOW the link would be made to the entry under /proc, not to the file it
  // stands for.
  if (::linkat(AT_FDCWD, open.c_str(), AT_FDCWD, newName.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  // Kept because the lstat below may overwrite errno. ENOENT alone does not prove that /proc is
  // missing: the directory of newName may be absent, or the open file may have no name left. Only
  // when the entry under /proc cannot be found either is the link made by name.
  const int error = errno;
  struct stat proc {};
  // Without /proc mounted, the name it is.
  if (error == ENOENT && ::lstat(open.c_str(), &proc) != 0)
    return outcomeOf(::link(name.c_str(), newName.c_str()));
  return errorOf(error);
}

Result<> FileSystem::link(const std::string& existing, const std::string& newName) {
  if (!systemName(existing) || !systemName(newName)) return kNoSuchName;
  // The system refuses a taken newName itself with EEXIST, so nothing has to be looked up first
  // and no other process can slip in between.
  return outcomeOf(::link(existing.c_str(), newName.c_str()));
}

Result<std::string> FileSystem::linkTemporary(const std::string& existing, const std::string& nameTemplate) {
  if (!systemName(existing) || !systemName(nameTemplate)) return kNoSuchName;
  // As mkstemp: a name that is taken already means another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Starts from the template each time, since the previous try replaced its trailing characters.
    std::string candidate = nameTemplate;
    if (!fillTemplate(candidate)) return errorOf(EINVAL);
    if (::link(existing.c_str(), candidate.c_str()) == 0) return candidate;
    // Only a taken name is worth another try; other errors, such as a missing permission, are
    // handed on at once.
    if (errno != EEXIST) return lastError();
  }
  return errorOf(EEXIST);
}

Result<> FileSystem::rename(const std::string& from, const std::string& to) {
  if (!systemName(from) || !systemName(to)) return kNoSuchName;
  // When both names are already links to the same file, POSIX has rename succeed and do nothing,
  // so from is still there afterwards.
  return outcomeOf(std::rename(from.c_str(), to.c_str()));
}

Result<> FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!systemName(from) || !systemName(to)) return kNoSuchName;
  // The kernel checks and renames in one step here; a taken name comes back as EEXIST through the
  // next line.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL is what a file system without support for the flag gives, ENOSYS a kernel without the
  // call. Anything else is a real failure.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  // A file system that cannot rename without replacing: look first. Only a
  // name that appears between the look and the rename is replaced.
  struct stat existing {};
  // lstat, not stat: a symbolic link with no target still occupies the name and would be replaced
  // by the rename.
  if (::lstat(to.c_str(), &existing) == 0) return errorOf(EEXIST);
  return outcomeOf(std::rename(from.c_str(), to.c_str()));
}

Result<> FileSystem::remove(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  // Takes away the name alone: the file's bytes stay while it has another name or is held open. A
  // symbolic link is removed itself, not its target.
  return outcomeOf(::unlink(name.c_str()));
}

Result<> FileSystem::syncDirectory(const std::string& name) {
  // Reading access is enough for fsync, and O_DIRECTORY makes a name that is no directory fail
  // with ENOTDIR.
  return onOpened(name, O_RDONLY | O_DIRECTORY, [](int fd) { return ::fsync(fd); });
}

Result<> FileSystem::createDirectory(const std::string& name) {
  // The umask applies here, and no chmod follows as in create: under 022 the directory typically
  // gets 0755.
  return outcomeOf(::mkdir(name.c_str(), 0777));
}

Result<std::vector<DirectoryEntry>> FileSystem::listDirectory(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  // The descriptor now belongs to listDescriptor, which closes it on success and on failure.
  return listDescriptor(fd);
}

Result<FileHandle> FileSystem::openForReading(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastError();
  return handleOf(fd);
}

Result<FileHandle> FileSystem::create(const std::string& name, std::uint32_t permissions) {
  if (!systemName(name)) return kNoSuchName;
  // O_EXCL makes the check and the creation one step, and refuses a symbolic link under the name
  // even when it points at nothing.
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return lastError();
  // The umask has masked the bits open was given. A file system without
  // permission bits refuses this; the file is usable all the same.
  (void)::fchmod(fd, static_cast<mode_t>(permissions));
  return handleOf(fd);
}

Result<CreatedFile> FileSystem::createTemporary(const std::string& nameTemplate) {
  if (!systemName(nameTemplate)) return kNoSuchName;
  std::string name = nameTemplate;
  // mkostemp writes the chosen characters into the buffer it is given, so it works on a copy,
  // which then holds the file's real name. A template without the six X fails with EINVAL.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return lastError();
  return CreatedFile{name, handleOf(fd)};
}

Result<std::size_t> FileSystem::read(FileHandle file, char* data, std::size_t n) {
  for (;;) {
    const ssize_t count = ::read(descriptorOf(file), data, n);
    // A count below n is handed on as it is; unlike write, this does not loop until the buffer is
    // full.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return lastError();
  }
}

Result<std::size_t> FileSystem::readAt(FileHandle file, char* data, std::size_t n, std::uint64_t offset) {
  for (;;) {
    // pread takes its offset as an argument and does not move the position, so a ComparingWriter
    // and a reader can share one open file.
    const ssize_t count = ::pread(descriptorOf(file), data, n, static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return lastError();
  }
}

Result<> FileSystem::write(FileHandle file, const char* data, std::size_t n) {
  // write(2) may take fewer bytes than it is given, or be interrupted by a
  // signal before it takes any: every writer of the program goes through
  // this one loop.
  while (n > 0) {
    const ssize_t written = ::write(descriptorOf(file), data, n);
    if (written < 0) {
      // Interrupted before any byte was taken: data and n still describe what is left, so the same
      // call is repeated.
      if (errno == EINTR) continue;
      return lastError();
    }
    // Going on would loop forever, since n would never shrink.
    if (written == 0) return errorOf(EIO);  // took nothing without saying why
    // If 4 of 10 bytes are taken, the next call starts 4 further on with 6 left. When a later call
    // fails, the earlier bytes are in the file already, and the result does not say how many.
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return {};
}

Result<std::uint64_t> FileSystem::position(FileHandle file) {
  // Moving by 0 from the current place only asks for it. A pipe or terminal has no position and
  // fails here, typically with ESPIPE.
  const off_t offset = ::lseek(descriptorOf(file), 0, SEEK_CUR);
  if (offset < 0) return lastError();
  return static_cast<std::uint64_t>(offset);
}

Result<> FileSystem::setPosition(FileHandle file, std::uint64_t offset) {
  if (::lseek(descriptorOf(file), static_cast<off_t>(offset), SEEK_SET) < 0) return lastError();
  return {};
}

Result<FileStatus> FileSystem::statusOf(FileHandle file) {
  struct stat info {};
  // Asks the open file, so the answer holds even after its name was renamed, removed or given to
  // another file.
  return statusOrError(::fstat(descriptorOf(file), &info), info);
}

Result<> FileSystem::changeOwner(FileHandle file, FileOwner owner) {
  // Changing the owner can clear the set-user-ID and set-group-ID bits, so a caller that wants
  // both sets the permissions afterwards.
  return outcomeOf(
      ::fchown(descriptorOf(file), static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)));
}

Result<> FileSystem::changePermissions(FileHandle file, std::uint32_t permissions) {
  return outcomeOf(::fchmod(descriptorOf(file), static_cast<mode_t>(permissions)));
}

// Covers the file, not its name: a new entry needs syncDirectory as well.
Result<> FileSystem::sync(FileHandle file) { return outcomeOf(::fsync(descriptorOf(file))); }

Result<> FileSystem::syncFileSystem(const std::string& name) {
  // Any descriptor on the file system will do, a directory's included, hence no O_DIRECTORY.
  return onOpened(name, O_RDONLY, [](int fd) { return ::syncfs(fd); });
}

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit a
// file another thread has just opened under the same number.
Result<> FileSystem::close(FileHandle file) { return outcomeOf(::close(descriptorOf(file))); }

Result<FileHandle> FileSystem::duplicate(FileHandle file) {
  // Sets close-on-exec in the same step, so that no program started by another thread in between
  // inherits the descriptor. The copy shares the position with the first one.
  const int fd = ::fcntl(descriptorOf(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return lastError();
  return handleOf(fd);
}

Result<bool> FileSystem::lockIfFree(FileHandle file) {
  // The lock belongs to the open file, not to the process: opening the same name again, even in
  // this process, gives a handle that finds it taken.
  if (::flock(descriptorOf(file), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return lastError();
}

// Names in an open directory: the *at calls on its descriptor, an entry at
// a time, never following a symbolic link there.
namespace {

int directoryDescriptor(DirectoryHandle directory) { return static_cast<int>(directory); }

// An entry of a directory: no slash, no NUL, never "." or "..".
bool entryName(const std::string& name) {
  // The *at calls start from the descriptor only for a relative name. A leading slash would make
  // them ignore it, an inner one would pass through another directory, and ".." would lead out.
  return !name.empty() && systemName(name) && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

Result<DirectoryHandle> directoryOrError(int fd) {
  if (fd < 0) {
    // O_NOFOLLOW on a link gives ELOOP; the caller hears that it is none.
    return lastError();
  }
  return static_cast<DirectoryHandle>(fd);
}

}  // namespace

Result<DirectoryHandle> FileSystem::openDirectory(const std::string& name) {
  if (!systemName(name)) return kNoSuchName;
  // No O_NOFOLLOW here, unlike openDirectoryIn: links in a name given from outside are followed.
  return directoryOrError(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Result<DirectoryHandle> FileSystem::openDirectoryIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ENOTDIR or as ELOOP, which
  // is why openRoute accepts both as a sign of replacement.
  return directoryOrError(::openat(directoryDescriptor(directory), name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<> FileSystem::closeDirectory(DirectoryHandle directory) {
  return outcomeOf(::close(directoryDescriptor(directory)));
}

Result<FileStatus> FileSystem::statusOfDirectory(DirectoryHandle directory) {
  struct stat info {};
  return statusOrError(::fstat(directoryDescriptor(directory), &info), info);
}

// Opening "." gives a descriptor with a read position of its own, where a duplicate would share
// it. Each listing thus starts at the first entry, and the caller's handle stays open.
Result<std::vector<DirectoryEntry>> FileSystem::listDirectoryIn(DirectoryHandle directory) {
  // A second descriptor of the directory for the listing, which closes it.
  const int fd = ::openat(directoryDescriptor(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  return listDescriptor(fd);
}

Result<FileStatus> FileSystem::linkStatusIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  struct stat info {};
  return statusOrError(::fstatat(directoryDescriptor(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW),
                       info);
}

Result<FileHandle> FileSystem::openForReadingIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  // O_NOFOLLOW guards only the last part of a path; entryName has made sure that there is no
  // other.
  const int fd = ::openat(directoryDescriptor(directory), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return lastError();
  return handleOf(fd);
}

Result<CreatedFile> FileSystem::createTemporaryIn(DirectoryHandle directory,
                                                  const std::string& nameTemplate) {
  if (!entryName(nameTemplate)) return kNoSuchName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = nameTemplate;
    if (!fillTemplate(candidate)) return errorOf(EINVAL);
    // Creating and checking are one step, so a name taken by another process gives EEXIST and
    // leads to the next try, never to its file. Mode 0600 keeps the file to its owner from the
    // start.
    const int fd = ::openat(directoryDescriptor(directory), candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return CreatedFile{candidate, handleOf(fd)};
    if (errno != EEXIST) return lastError();
  }
  return errorOf(EEXIST);
}

Result<> FileSystem::linkIn(DirectoryHandle directory, const std::string& existing,
                            const std::string& newName) {
  if (!entryName(existing) || !entryName(newName)) return kNoSuchName;
  const int fd = directoryDescriptor(directory);
  // With no flags, linkat does not follow existing: for a symbolic link, the link itself gets the
  // second name.
  return outcomeOf(::linkat(fd, existing.c_str(), fd, newName.c_str(), 0));
}

Result<> FileSystem::linkOpenFileIn(FileHandle file, DirectoryHandle directory, const std::string& name,
                                    const std::string& newName) {
  if (!entryName(name) || !entryName(newName)) return kNoSuchName;
  const int fd = directoryDescriptor(directory);
  const std::string open = "/proc/self/fd/" + std::to_string(descriptorOf(file));
  // The path under /proc is absolute, so only newName is looked up in the directory.
  if (::linkat(AT_FDCWD, open.c_str(), fd, newName.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  const int error = errno;
  struct stat proc {};
  // The same two tests as in linkOpenFile: only a missing entry under /proc leads to the link by
  // name.
  if (error == ENOENT && ::lstat(open.c_str(), &proc) != 0)
    return outcomeOf(::linkat(fd, name.c_str(), fd, newName.c_str(), 0));
  return errorOf(error);
}

Result<std::string> FileSystem::linkTemporaryIn(DirectoryHandle directory, const std::string& existing,
                                                const std::string& nameTemplate) {
  if (!entryName(existing) || !entryName(nameTemplate)) return kNoSuchName;
  const int fd = directoryDescriptor(directory);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = nameTemplate;
    if (!fillTemplate(candidate)) return errorOf(EINVAL);
    if (::linkat(fd, existing.c_str(), fd, candidate.c_str(), 0) == 0) return candidate;
    // As in linkTemporary, only a taken name leads to another candidate, at most 100 in all.
    if (errno != EEXIST) return lastError();
  }
  return errorOf(EEXIST);
}

Result<> FileSystem::renameIn(DirectoryHandle directory, const std::string& from, const std::string& to) {
  if (!entryName(from) || !entryName(to)) return kNoSuchName;
  const int fd = directoryDescriptor(directory);
  return outcomeOf(::renameat(fd, from.c_str(), fd, to.c_str()));
}

Result<> FileSystem::renameNoReplaceIn(DirectoryHandle directory, const std::string& from,
                                       const std::string& to) {
  if (!entryName(from) || !entryName(to)) return kNoSuchName;
  const int fd = directoryDescriptor(directory);
  if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Falls through only where the flag or the call is not supported; EEXIST, the expected refusal,
  // returns here.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  struct stat existing {};
  // As in renameNoReplace, a dangling link counts as taken. A name that appears after this look is
  // still replaced.
  if (::fstatat(fd, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return errorOf(EEXIST);
  return outcomeOf(::renameat(fd, from.c_str(), fd, to.c_str()));
}

Result<> FileSystem::removeIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  // Without AT_REMOVEDIR, unlinkat refuses a directory.
  return outcomeOf(::unlinkat(directoryDescriptor(directory), name.c_str(), 0));
}

Result<> FileSystem::syncDirectoryIn(DirectoryHandle directory) {
  return outcomeOf(::fsync(directoryDescriptor(directory)));
}

Result<> FileSystem::mayCreateInDirectory(DirectoryHandle directory) {
  // "." is looked up from the descriptor, so the answer is about the open directory even if it was
  // renamed.
  return outcomeOf(::faccessat(directoryDescriptor(directory), ".", W_OK | X_OK, AT_EACCESS));
}

// The entry's name plays no part: the sticky rule depends on the directory and on the owner in
// file, which the caller has looked up.
Result<> FileSystem::mayReplaceIn(DirectoryHandle directory, const std::string&, const FileStatus& file) {
  struct stat info {};
  if (::fstat(directoryDescriptor(directory), &info) != 0) return lastError();
  return stickyAllows(info, file);
}

Result<std::uint64_t> FileSystem::longestNameIn(DirectoryHandle directory) {
  // As in longestName, -1 with errno still zero means no limit was told.
  errno = 0;
  const long longest = ::fpathconf(directoryDescriptor(directory), _PC_NAME_MAX);
  if (longest < 0) {
    if (errno != 0) return lastError();
    return std::uint64_t{255};
  }
  return static_cast<std::uint64_t>(longest);
}

Result<> FileSystem::syncFileSystemOf(DirectoryHandle directory) {
  return outcomeOf(::syncfs(directoryDescriptor(directory)));
}

FileSystem& systemFileSystem() {
  // Made at the first call, once even when several threads arrive together. The class has no data
  // members, so sharing the one object shares no state.
  static FileSystem system;
  return system;
}

FileHandle standardInput() { return handleOf(STDIN_FILENO); }
FileHandle standardOutput() { return handleOf(STDOUT_FILENO); }
FileHandle standardError() { return handleOf(STDERR_FILENO); }

std::uint64_t openFileLimit() {
  rlimit limit{};
  // The soft limit is the one that opens run into. An unlimited or unreadable one is reported as
  // 1048576, so callers get a finite number.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

bool isTerminal(FileHandle file) { return ::isatty(descriptorOf(file)) == 1; }

std::string errnoText(int error) { return std::strerror(error); }

bool syncsWholeFileSystems() { return true; }

bool linksOpenFiles() { return true; }

bool namesIgnoreCase() { return false; }

bool namesAreUnicode() { return false; }

// Names taken apart at the last slash, the only separator.
std::string directoryPrefix(const std::string& name) {
  // "nets/a.txt" gives "nets/", "/a.txt" gives "/", and "a.txt" gives an empty string. Prefix and
  // last component joined give the name again.
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string slashedName(const std::string& name) { return name; }

unsigned availableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the CPUs this process may run on, which can be fewer than the machine has, for instance
  // under taskset. Where the call fails, as it does when the kernel's CPU mask is larger than
  // cpu_set_t, the standard library's count is used; that may be 0 for "unknown", hence at least
  // 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace railfix
