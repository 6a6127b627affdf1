// The system's FileSystem on real files in a temporary directory: the calls
// that must never replace or truncate anything refuse to, and the adapters
// hand a failure on as errno.

#include "files/file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace railfix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(SystemFileSystem, NeverReplacesWhereItPromisesNotTo) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile(dir.file("a"), "a\n");
  writeFile(dir.file("b"), "b\n");

  EXPECT_EQ(fs.link(dir.file("a"), dir.file("b")), EEXIST);
  EXPECT_EQ(fs.renameNoReplace(dir.file("a"), dir.file("b")), EEXIST);
  int fd = -1;
  EXPECT_EQ(fs.create(dir.file("b"), 0644, fd), EEXIST);
  EXPECT_EQ(readFile(dir.file("a")), "a\n");
  EXPECT_EQ(readFile(dir.file("b")), "b\n");

  EXPECT_EQ(fs.renameNoReplace(dir.file("a"), dir.file("c")), 0);
  EXPECT_EQ(readFile(dir.file("c")), "a\n");
  EXPECT_EQ(fs.link(dir.file("c"), dir.file("d")), 0);
  EXPECT_EQ(fs.remove(dir.file("c")), 0);
  EXPECT_EQ(readFile(dir.file("d")), "a\n");
  EXPECT_EQ(fs.rename(dir.file("d"), dir.file("b")), 0);
  EXPECT_EQ(readFile(dir.file("b")), "a\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
  // A directory is never removed as a file.
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder")));
  EXPECT_NE(fs.remove(dir.file("folder")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

TEST(SystemFileSystem, TemporaryFilesAreNewPrivateAndNamedFromTheTemplate) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  std::string first = dir.file(".a.cir.railfix-XXXXXX");
  std::string second = first;
  int fd1 = -1;
  int fd2 = -1;
  ASSERT_EQ(fs.createTemporary(first, fd1), 0);
  ASSERT_EQ(fs.createTemporary(second, fd2), 0);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(dir.file(".a.cir.railfix-"), 0), 0u) << name;
    EXPECT_EQ(name.size(), dir.file(".a.cir.railfix-XXXXXX").size());
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
  }
  EXPECT_EQ(fs.write(fd1, "bytes", 5), 0);
  EXPECT_EQ(fs.sync(fd1), 0);
  EXPECT_EQ(fs.changePermissions(fd1, 0640), 0);
  EXPECT_EQ(fs.close(fd1), 0);
  EXPECT_EQ(fs.close(fd2), 0);
  EXPECT_EQ(readFile(first), "bytes");
  EXPECT_EQ(fs.syncDirectory(dir.path()), 0);
  EXPECT_EQ(fs.syncDirectory(first), ENOTDIR);
  EXPECT_EQ(fs.syncFileSystem(dir.path()), 0);
  EXPECT_EQ(fs.syncFileSystem(first), 0);
  EXPECT_EQ(fs.syncFileSystem(dir.file("missing")), ENOENT);

  std::string missingDirectory = dir.file("missing/.a.railfix-XXXXXX");
  EXPECT_EQ(fs.createTemporary(missingDirectory, fd1), ENOENT);
  EXPECT_EQ(missingDirectory, dir.file("missing/.a.railfix-XXXXXX"));
}

TEST(SystemFileSystem, TemporaryLinksAreSecondNamesUnderFreshNames) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile(dir.file("a.cir"), "a\n");
  std::string first = dir.file(".a.bak.railfix-XXXXXX");
  std::string second = first;
  ASSERT_EQ(fs.linkTemporary(dir.file("a.cir"), first), 0);
  ASSERT_EQ(fs.linkTemporary(dir.file("a.cir"), second), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(dir.file(".a.bak.railfix-"), 0), 0u) << first;
  struct stat file {};
  struct stat link {};
  ASSERT_EQ(::stat(dir.file("a.cir").c_str(), &file), 0);
  ASSERT_EQ(::stat(first.c_str(), &link), 0);
  EXPECT_EQ(link.st_ino, file.st_ino);
  EXPECT_EQ(file.st_nlink, 3u);

  std::string noTemplate = dir.file("a.bak");
  EXPECT_EQ(fs.linkTemporary(dir.file("a.cir"), noTemplate), EINVAL);
  std::string elsewhere = dir.file("missing/.a.bak.railfix-XXXXXX");
  EXPECT_EQ(fs.linkTemporary(dir.file("a.cir"), elsewhere), ENOENT);
}

TEST(FileNames, SplitAsTheSystemSplitsThem) {
  struct Case {
    std::string name, prefix, directory, last;
  };
  for (const Case& c : {Case{"a.cir", "", ".", "a.cir"}, Case{"old/a.bak", "old/", "old/", "a.bak"},
                        Case{"/a.cir", "/", "/", "a.cir"}, Case{"x/y/", "x/y/", "x/y/", ""},
                        Case{"../a", "../", "../", "a"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directoryPrefix(c.name), c.prefix);
    EXPECT_EQ(directoryOf(c.name), c.directory);
    EXPECT_EQ(lastComponent(c.name), c.last);
  }
}

// The new file gets exactly the given permission bits, whatever the umask.
TEST(SystemFileSystem, CreatesWithThePermissionsGiven) {
  TempDir dir;
  const mode_t previous = ::umask(077);
  int fd = -1;
  const int error = systemFileSystem().create(dir.file("new.cir"), 0664, fd);
  ::umask(previous);
  ASSERT_EQ(error, 0);
  systemFileSystem().close(fd);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("new.cir").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST(SystemFileSystem, ResolvesSymbolicLinksToTheFileItself) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("real")));
  writeFile(dir.file("real/a.cir"), "a\n");
  std::filesystem::create_symlink("real/a.cir", dir.file("first"));
  std::filesystem::create_symlink("first", dir.file("second"));
  std::string resolved;
  ASSERT_EQ(fs.resolve(dir.file("second"), resolved), 0);
  std::string expected;
  ASSERT_EQ(fs.resolve(dir.file("real/a.cir"), expected), 0);
  EXPECT_EQ(resolved, expected);
  EXPECT_EQ(resolved.front(), '/');
  EXPECT_EQ(fs.resolve(dir.file("nothing"), resolved), ENOENT);
  EXPECT_EQ(fs.resolve(std::string("a\0b", 3), resolved), EINVAL);
}

// A failure of the file system reaches the reader and the sink as errno.
TEST(FileAdapters, HandTheFileSystemsFailureOnAsErrno) {
  class Failing : public FileSystem {
   public:
    int read(int, char*, std::size_t, std::size_t&) override { return EIO; }
    int write(int, const char*, std::size_t) override { return ENOSPC; }
  } fs;
  char buffer[4];
  FileSource source(fs, 0);
  errno = 0;
  EXPECT_EQ(source.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
  FileWriter writer(fs, 1);
  errno = 0;
  EXPECT_FALSE(writer.write("x", 1));
  EXPECT_EQ(errno, ENOSPC);

  TempDir dir;
  writeFile(dir.file("in"), "abc");
  int fd = -1;
  ASSERT_EQ(systemFileSystem().openForReading(dir.file("in"), fd), 0);
  FileSource real(systemFileSystem(), fd);
  EXPECT_EQ(real.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(real.read(buffer, sizeof buffer), 0);
  systemFileSystem().close(fd);
}

}  // namespace
}  // namespace railfix
