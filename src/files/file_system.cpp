#include "files/file_system.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "text/write_all.h"

namespace railfix {

namespace {

// A name handed to the system is a C string: one holding a NUL byte would
// silently name some other file, so it names none.
bool systemName(const std::string& name) { return name.find('\0') == std::string::npos; }

int errnoOf(int result) { return result == 0 ? 0 : errno; }

// Fills the trailing "XXXXXX" of a template with characters from the kernel's
// random source (or, where that fails, from the clock), as mkstemp does.
bool fillTemplate(std::string& name) {
  constexpr std::size_t kCount = 6;
  if (name.size() < kCount || name.compare(name.size() - kCount, kCount, "XXXXXX") != 0) return false;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kCount];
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
  for (std::size_t i = 0; i < kCount; ++i) name[name.size() - kCount + i] = kLetters[bytes[i] % 62];
  return true;
}

}  // namespace

int FileSystem::status(const std::string& name, struct stat& info) {
  if (!systemName(name)) return EINVAL;
  return errnoOf(::stat(name.c_str(), &info));
}

int FileSystem::linkStatus(const std::string& name, struct stat& info) {
  if (!systemName(name)) return EINVAL;
  return errnoOf(::lstat(name.c_str(), &info));
}

int FileSystem::resolve(const std::string& name, std::string& resolved) {
  if (!systemName(name)) return EINVAL;
  const std::unique_ptr<char, decltype(&std::free)> path(::realpath(name.c_str(), nullptr), &std::free);
  if (!path) return errno;
  resolved = path.get();
  return 0;
}

int FileSystem::access(const std::string& name, int mode) {
  if (!systemName(name)) return EINVAL;
  return errnoOf(::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS));
}

int FileSystem::link(const std::string& existing, const std::string& newName) {
  if (!systemName(existing) || !systemName(newName)) return EINVAL;
  return errnoOf(::link(existing.c_str(), newName.c_str()));
}

int FileSystem::linkTemporary(const std::string& existing, std::string& name) {
  if (!systemName(existing) || !systemName(name)) return EINVAL;
  // As mkstemp: a name that is taken already means another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = name;
    if (!fillTemplate(candidate)) return EINVAL;
    if (::link(existing.c_str(), candidate.c_str()) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int FileSystem::rename(const std::string& from, const std::string& to) {
  if (!systemName(from) || !systemName(to)) return EINVAL;
  return errnoOf(std::rename(from.c_str(), to.c_str()));
}

int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!systemName(from) || !systemName(to)) return EINVAL;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: look first. Only a
  // name that appears between the look and the rename is replaced.
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
  return errnoOf(std::rename(from.c_str(), to.c_str()));
}

int FileSystem::remove(const std::string& name) {
  if (!systemName(name)) return EINVAL;
  return errnoOf(::unlink(name.c_str()));
}

int FileSystem::syncDirectory(const std::string& name) {
  if (!systemName(name)) return EINVAL;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = errnoOf(::fsync(fd));
  ::close(fd);
  return error;
}

int FileSystem::openForReading(const std::string& name, int& fd) {
  if (!systemName(name)) return EINVAL;
  fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

int FileSystem::create(const std::string& name, mode_t permissions, int& fd) {
  if (!systemName(name)) return EINVAL;
  fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
  if (fd < 0) return errno;
  // The umask has masked the bits open was given. A file system without
  // permission bits refuses this; the file is usable all the same.
  (void)::fchmod(fd, permissions);
  return 0;
}

int FileSystem::createTemporary(std::string& name, int& fd) {
  if (!systemName(name)) return EINVAL;
  std::string candidate = name;
  fd = ::mkostemp(candidate.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  name = candidate;
  return 0;
}

int FileSystem::read(int fd, char* data, std::size_t n, std::size_t& got) {
  for (;;) {
    const ssize_t count = ::read(fd, data, n);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int FileSystem::readAt(int fd, char* data, std::size_t n, off_t offset, std::size_t& got) {
  for (;;) {
    const ssize_t count = ::pread(fd, data, n, offset);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int FileSystem::write(int fd, const char* data, std::size_t n) { return writeAll(fd, data, n); }

int FileSystem::descriptorStatus(int fd, struct stat& info) { return errnoOf(::fstat(fd, &info)); }

int FileSystem::changeOwner(int fd, uid_t owner, gid_t group) { return errnoOf(::fchown(fd, owner, group)); }

int FileSystem::changePermissions(int fd, mode_t permissions) { return errnoOf(::fchmod(fd, permissions)); }

int FileSystem::sync(int fd) { return errnoOf(::fsync(fd)); }

int FileSystem::syncFileSystem(const std::string& name) {
  if (!systemName(name)) return EINVAL;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = errnoOf(::syncfs(fd));
  ::close(fd);
  return error;
}

int FileSystem::close(int fd) { return errnoOf(::close(fd)); }

FileSystem& systemFileSystem() {
  static FileSystem system;
  return system;
}

std::string directoryPrefix(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string directoryOf(const std::string& name) {
  const std::string prefix = directoryPrefix(name);
  return prefix.empty() ? std::string(".") : prefix;
}

std::string lastComponent(const std::string& name) { return name.substr(directoryPrefix(name).size()); }

long FileSource::read(char* data, std::size_t n) {
  std::size_t got = 0;
  if (const int error = fs_.read(fd_, data, n, got); error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<long>(got);
}

bool FileWriter::write(const char* data, std::size_t n) {
  if (const int error = fs_.write(fd_, data, n); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace railfix
