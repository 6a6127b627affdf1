// The system's FileSystem on real files in a temporary directory: the calls
// that must never replace or truncate anything refuse to, the one write loop
// gets every byte through short and interrupted writes, and the adapters
// hand a failure on as errno.

#include "files/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "files/file_streams.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Built in the generic category, so an errno value compares equal to its std::errc name: EEXIST
// matches std::errc::file_exists. The Failing file system below returns it directly as a failed
// Result.
std::error_code errorOf(int error) { return std::error_code(error, std::generic_category()); }

// Success, or the failure's error.
std::error_code errorOf(const Result<>& result) { return result ? std::error_code() : result.error(); }
// Success gives an empty error_code, which equals none of the std::errc values expected here, so a
// call that wrongly succeeds fails its EXPECT_EQ instead of slipping through.
template <typename T>
std::error_code errorOf(const Result<T>& result) {
  return result ? std::error_code() : result.error();
}

// Lets a raw descriptor, such as a pipe end from ::pipe, go through the FileSystem interface
// without having been opened by it.
FileHandle handleOf(int fd) { return static_cast<FileHandle>(fd); }

TEST(SystemFileSystem, NeverReplacesWhereItPromisesNotTo) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile(dir.file("a"), "a\n");
  writeFile(dir.file("b"), "b\n");

  // Both names exist, so each of the three calls has to refuse. The contents are read back
  // afterwards because an error code alone would not show that create had left "b" untruncated.
  EXPECT_EQ(errorOf(fs.link(dir.file("a"), dir.file("b"))), std::errc::file_exists);
  EXPECT_EQ(errorOf(fs.renameNoReplace(dir.file("a"), dir.file("b"))), std::errc::file_exists);
  EXPECT_EQ(errorOf(fs.create(dir.file("b"), 0644)), std::errc::file_exists);
  EXPECT_EQ(readFile(dir.file("a")), "a\n");
  EXPECT_EQ(readFile(dir.file("b")), "b\n");

  // With the target free the same calls succeed. The bytes of "a" are followed from name to name:
  // moved to "c", linked as "d", kept when "c" is removed, and at last renamed over "b", since
  // plain rename does replace.
  EXPECT_TRUE(fs.renameNoReplace(dir.file("a"), dir.file("c")));
  EXPECT_EQ(readFile(dir.file("c")), "a\n");
  EXPECT_TRUE(fs.link(dir.file("c"), dir.file("d")));
  EXPECT_TRUE(fs.remove(dir.file("c")));
  EXPECT_EQ(readFile(dir.file("d")), "a\n");
  EXPECT_TRUE(fs.rename(dir.file("d"), dir.file("b")));
  EXPECT_EQ(readFile(dir.file("b")), "a\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("d")));
  // A directory is never removed as a file.
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder")));
  // Just the refusal is checked, not its error: systems differ in what unlink reports for a
  // directory, EISDIR on Linux and EPERM in POSIX.
  EXPECT_FALSE(fs.remove(dir.file("folder")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
}

TEST(SystemFileSystem, TemporaryFilesAreNewPrivateAndNamedFromTheTemplate) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  const std::string nameTemplate = dir.file(".a.cir.railfix-XXXXXX");
  // The second file is made from the same template while the first still exists, so it has to come
  // out under another name.
  const Result<CreatedFile> created1 = fs.createTemporary(nameTemplate);
  const Result<CreatedFile> created2 = fs.createTemporary(nameTemplate);
  ASSERT_TRUE(created1);
  ASSERT_TRUE(created2);
  const std::string first = created1->name;
  const std::string second = created2->name;
  const FileHandle fd1 = created1->handle;
  const FileHandle fd2 = created2->handle;
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    // The start and the length together show that the six X's alone were filled in and that the
    // file stands in the template's own directory.
    EXPECT_EQ(name.rfind(dir.file(".a.cir.railfix-"), 0), 0u) << name;
    EXPECT_EQ(name.size(), dir.file(".a.cir.railfix-XXXXXX").size());
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    // The mask 07777 keeps the set-id and sticky bits too, so a stray one of those fails the check
    // as well as a bit for group or others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
  }
  // Writing, syncing and changing permissions all need the handle still open, so they come before
  // close. The bytes are then read back by name.
  EXPECT_TRUE(fs.write(fd1, "bytes", 5));
  EXPECT_TRUE(fs.sync(fd1));
  EXPECT_TRUE(fs.changePermissions(fd1, 0640));
  EXPECT_TRUE(fs.close(fd1));
  EXPECT_TRUE(fs.close(fd2));
  EXPECT_EQ(readFile(first), "bytes");
  EXPECT_TRUE(fs.syncDirectory(dir.path()));
  // A regular file is refused where a directory is asked for, while syncFileSystem below takes
  // either kind, since each just names a place on the file system.
  EXPECT_EQ(errorOf(fs.syncDirectory(first)), std::errc::not_a_directory);
  EXPECT_TRUE(fs.syncFileSystem(dir.path()));
  EXPECT_TRUE(fs.syncFileSystem(first));
  EXPECT_EQ(errorOf(fs.syncFileSystem(dir.file("missing"))), std::errc::no_such_file_or_directory);

  // Filling in the X's cannot help when the directory is missing, and that error has to come back
  // as it is.
  EXPECT_EQ(errorOf(fs.createTemporary(dir.file("missing/.a.railfix-XXXXXX"))),
            std::errc::no_such_file_or_directory);
}

TEST(SystemFileSystem, TemporaryLinksAreSecondNamesUnderFreshNames) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile(dir.file("a.cir"), "a\n");
  const std::string nameTemplate = dir.file(".a.bak.railfix-XXXXXX");
  const Result<std::string> linked1 = fs.linkTemporary(dir.file("a.cir"), nameTemplate);
  const Result<std::string> linked2 = fs.linkTemporary(dir.file("a.cir"), nameTemplate);
  ASSERT_TRUE(linked1);
  ASSERT_TRUE(linked2);
  const std::string first = *linked1;
  const std::string second = *linked2;
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(dir.file(".a.bak.railfix-"), 0), 0u) << first;
  // Equal inode numbers within one directory mean one file under two names, not a copy. The link
  // count of 3 is "a.cir" itself and the two temporary links.
  struct stat file {};
  struct stat link {};
  ASSERT_EQ(::stat(dir.file("a.cir").c_str(), &file), 0);
  ASSERT_EQ(::stat(first.c_str(), &link), 0);
  EXPECT_EQ(link.st_ino, file.st_ino);
  EXPECT_EQ(file.st_nlink, 3u);

  // A template without the X's leaves no room for a fresh name, so it is refused as an invalid
  // argument and not used as a fixed name.
  EXPECT_EQ(errorOf(fs.linkTemporary(dir.file("a.cir"), dir.file("a.bak"))), std::errc::invalid_argument);
  EXPECT_EQ(errorOf(fs.linkTemporary(dir.file("a.cir"), dir.file("missing/.a.bak.railfix-XXXXXX"))),
            std::errc::no_such_file_or_directory);
}

TEST(FileNames, SplitAsTheSystemSplitsThem) {
  struct Case {
    std::string name, prefix, directory, last;
  };
  // In each row the prefix followed by the last component gives the name back. The directory
  // differs from the prefix just where the name has no slash: "a.cir" has the prefix "", but the
  // directory ".", which can be opened or synced.
  for (const Case& c : {Case{"a.cir", "", ".", "a.cir"}, Case{"old/a.bak", "old/", "old/", "a.bak"},
                        Case{"/a.cir", "/", "/", "a.cir"}, Case{"x/y/", "x/y/", "x/y/", ""},
                        Case{"../a", "../", "../", "a"}, Case{"old\\a.cir", "", ".", "old\\a.cir"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directoryPrefix(c.name), c.prefix);
    EXPECT_EQ(directoryOf(c.name), c.directory);
    EXPECT_EQ(lastComponent(c.name), c.last);
    // A backslash is part of a name here, and a diff keeps it.
    EXPECT_EQ(slashedName(c.name), c.name);
  }
}

// The new file gets exactly the given permission bits, whatever the umask.
TEST(SystemFileSystem, CreatesWithThePermissionsGiven) {
  TempDir dir;
  // A umask of 077 would cut 0664 down to 0600 if create left the mode to open alone. The mask
  // belongs to the whole process, so it is put back before the first ASSERT, which could leave the
  // test early.
  const mode_t previous = ::umask(077);
  const Result<FileHandle> created = systemFileSystem().create(dir.file("new.cir"), 0664);
  ::umask(previous);
  ASSERT_TRUE(created);
  EXPECT_TRUE(systemFileSystem().close(*created));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("new.cir").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST(SystemFileSystem, ResolvesSymbolicLinksToTheFileItself) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("real")));
  writeFile(dir.file("real/a.cir"), "a\n");
  // A relative link target is read from the link's own directory. The chain is "second" to "first"
  // to "real/a.cir", so a single step of resolving would not be enough.
  std::filesystem::create_symlink("real/a.cir", dir.file("first"));
  std::filesystem::create_symlink("first", dir.file("second"));
  const Result<std::string> resolved = fs.resolve(dir.file("second"));
  ASSERT_TRUE(resolved);
  // The expected name is resolved too, because the temporary directory may itself be reached
  // through a symbolic link; the plain dir.file name could then differ from a correct answer.
  const Result<std::string> expected = fs.resolve(dir.file("real/a.cir"));
  ASSERT_TRUE(expected);
  EXPECT_EQ(*resolved, *expected);
  EXPECT_EQ(resolved->front(), '/');
  EXPECT_EQ(errorOf(fs.resolve(dir.file("nothing"))), std::errc::no_such_file_or_directory);
  // The length of 3 keeps the zero byte in the string. As a C string it would end at "a" and name
  // another file, so it has to be refused before any lookup.
  EXPECT_EQ(errorOf(fs.resolve(std::string("a\0b", 3))), std::errc::invalid_argument);
}

// A failure of the file system reaches the reader and the sink as errno.
TEST(FileAdapters, HandTheFileSystemsFailureOnAsErrno) {
  // Read and write are replaced and ignore their handle, so the 0 and 1 passed below do not touch
  // the standard input or output.
  class Failing : public FileSystem {
   public:
    Result<std::size_t> read(FileHandle, char*, std::size_t) override { return errorOf(EIO); }
    Result<> write(FileHandle, const char*, std::size_t) override { return errorOf(ENOSPC); }
  } fs;
  char buffer[4];
  FileSource source(fs, handleOf(0));
  // Cleared first, so that the value found afterwards was set by this read and is not left over
  // from an earlier call.
  errno = 0;
  EXPECT_EQ(source.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
  FileWriter writer(fs, handleOf(1));
  errno = 0;
  EXPECT_FALSE(writer.write("x", 1));
  EXPECT_EQ(errno, ENOSPC);

  TempDir dir;
  writeFile(dir.file("in"), "abc");
  const Result<FileHandle> file = systemFileSystem().openForReading(dir.file("in"));
  ASSERT_TRUE(file);
  // Over a real file the source returns 3 bytes into the buffer of 4, then 0 for the end, which a
  // caller must be able to tell from the -1 of a failure.
  FileSource real(systemFileSystem(), *file);
  EXPECT_EQ(real.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(real.read(buffer, sizeof buffer), 0);
  EXPECT_TRUE(systemFileSystem().close(*file));
}

// The interface's own description of a file holds what the system knows of
// it: each kind, the size, the permission bits, the link count, the owner,
// and an identity that two names of one file share and two files never do.
TEST(SystemFileSystem, DescribesAFileInItsOwnTypes) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  // Twelve characters, the size expected below. The mode 04751 set next includes the set-user-ID
  // bit, so permissions must carry more than the lowest nine bits.
  writeFile(dir.file("a.cir"), "twelve bytes");
  ::chmod(dir.file("a.cir").c_str(), 04751);
  writeFile(dir.file("b.cir"), "");
  ASSERT_TRUE(fs.link(dir.file("a.cir"), dir.file("second")));
  std::filesystem::create_symlink("a.cir", dir.file("symbolic"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

  const Result<FileStatus> a = fs.status(dir.file("a.cir"));
  ASSERT_TRUE(a);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("a.cir").c_str(), &info), 0);
  EXPECT_EQ(a->kind, FileKind::Regular);
  EXPECT_EQ(a->size, 12u);
  EXPECT_EQ(a->permissions, 04751u);
  EXPECT_EQ(a->links, 2u);
  ASSERT_TRUE(a->owner.has_value());
  EXPECT_EQ(a->owner->user, ::getuid());
  EXPECT_EQ(a->owner->group, info.st_gid);
  EXPECT_EQ(a->identity.volume, static_cast<std::uint64_t>(info.st_dev));
  EXPECT_EQ(a->identity.file, static_cast<std::uint64_t>(info.st_ino));
  // Seconds and nanoseconds are added before comparing, so a time cut to whole seconds fails
  // whenever the file's own time has a fraction.
  EXPECT_EQ(a->modified.time_since_epoch(),
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));

  // An empty name stands for the test directory itself. The link "symbolic" appears twice:
  // followed, it is "a.cir"; not followed, it is a file of its own with its own identity.
  const struct Case {
    std::string name;
    bool follow;
    FileKind kind;
    bool sameFile;  // as a.cir
  } cases[] = {
      {"second", false, FileKind::Regular, true},
      {"symbolic", true, FileKind::Regular, true},
      {"symbolic", false, FileKind::SymbolicLink, false},
      {"b.cir", false, FileKind::Regular, false},
      {"fifo", false, FileKind::Other, false},
      {"", false, FileKind::Directory, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.follow ? " followed" : ""));
    const std::string name = c.name.empty() ? dir.path() : dir.file(c.name);
    const Result<FileStatus> status = c.follow ? fs.status(name) : fs.linkStatus(name);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, c.kind);
    EXPECT_EQ(status->identity == a->identity, c.sameFile);
    // Everything here lies in one temporary directory, so the volume is shared even where the file
    // part of the identity differs.
    EXPECT_EQ(status->identity.volume, a->identity.volume);
  }

  // Opened by its second name, the file still has the identity found by its first, so an open
  // handle can be matched with a name.
  const Result<FileHandle> open = fs.openForReading(dir.file("second"));
  ASSERT_TRUE(open);
  const Result<FileStatus> ofOpen = fs.statusOf(*open);
  ASSERT_TRUE(ofOpen);
  EXPECT_EQ(ofOpen->identity, a->identity);
  EXPECT_EQ(ofOpen->size, 12u);
  EXPECT_TRUE(fs.close(*open));
  EXPECT_EQ(errorOf(fs.status(dir.file("missing"))), std::errc::no_such_file_or_directory);
}

// A regular file read at offsets from where its position stood: the reads
// leave the position alone, the source puts it after what it read when it
// goes, and a file that ends before its size did is told from one read to
// its end.
TEST(FileRangeSource, ReadsFromThePositionAndTellsAFileCutShort) {
  TempDir dir;
  FileSystem& fs = systemFileSystem();
  writeFile(dir.file("in"), "0123456789");
  const Result<FileHandle> file = fs.openForReading(dir.file("in"));
  ASSERT_TRUE(file);
  char buffer[16];
  // Moves the position off the start, so that a source reading from offset 0 or from the wrong
  // place would be noticed.
  ASSERT_TRUE(fs.read(*file, buffer, 3));
  const Result<std::uint64_t> at = fs.position(*file);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, 3u);
  {
    // Starts at 3 in a file of 10 bytes, which leaves 7: four are read as "3456", then "789", then
    // 0 for the end.
    FileRangeSource source(fs, *file, 3, 10);
    EXPECT_EQ(source.remaining(), 7);
    EXPECT_EQ(source.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // Still 3 although four bytes were read, because the source keeps its own offset. The position
    // moves to 10 when the source is destroyed at the end of this block.
    EXPECT_EQ(*fs.position(*file), 3u);
    EXPECT_EQ(source.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(source.read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(source.shrank());
  }
  EXPECT_EQ(*fs.position(*file), 10u);
  {
    // The size it was told is more than the file holds now.
    ASSERT_TRUE(fs.setPosition(*file, 8));
    // Told 20 bytes where there are 10: from offset 8 it gets two bytes, then the end at 10.
    // Stopping short of 20 is what makes shrank() true, where reaching the full size above left it
    // false.
    FileRangeSource source(fs, *file, 8, 20);
    EXPECT_EQ(source.read(buffer, sizeof buffer), 2);
    EXPECT_EQ(source.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(source.shrank());
  }
  EXPECT_TRUE(fs.close(*file));
}

// Empty, but needed: the default action of SIGALRM ends the process, and an ignored signal would
// not interrupt a blocked write.
void onAlarm(int) {}

TEST(SystemFileSystem, WritesEveryByteThroughShortAndInterruptedWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A slow reader keeps the pipe full, and an alarm every millisecond,
  // without SA_RESTART, interrupts the blocked writes: some return EINTR,
  // some return a part of the block.
  struct sigaction action {};
  action.sa_handler = onAlarm;
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  const itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
  // Four mebibytes are far more than a pipe usually holds, so the writer blocks again and again
  // and the alarms find it waiting.
  std::string block(4 << 20, '\0');
  // The term i / 4093 shifts the pattern by one every 4093 bytes: at i = 4093 the byte is 236
  // where i * 7 alone gives 235. A piece that is lost, doubled or misplaced is therefore unlikely
  // to match.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4093);
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    for (;;) {
      // The alarm may reach this thread too. A result of -1 is simply tried again, and 0 means
      // that the write end has been closed.
      const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
      if (got == 0) break;
      if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
    }
  });
  const Result<> written = systemFileSystem().write(handleOf(ends[1]), block.data(), block.size());
  ::close(ends[1]);
  // The write end has to be closed before this join, or the reader would wait for more bytes
  // without end.
  reader.join();
  // A zero timer disarms the alarm. That comes before the old handler returns, since a late
  // SIGALRM under the default action would end the test program.
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  ::close(ends[0]);
  EXPECT_TRUE(written) << written.error().message();
  // Compared inside EXPECT_TRUE, so that a failure prints the two sizes and not megabytes of
  // bytes.
  EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size() << " bytes";
}

TEST(SystemFileSystem, AFailedWriteGivesTheSystemsError) {
  FileSystem& fs = systemFileSystem();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(errorOf(fs.write(handleOf(ends[0]), "x", 1)), std::errc::bad_file_descriptor);  // the read end
  ::close(ends[0]);
  ::signal(SIGPIPE, SIG_IGN);
  // The read end is closed by now, which gives EPIPE. SIGPIPE is ignored for this call because its
  // default action would end the process before an error could be returned.
  EXPECT_EQ(errorOf(fs.write(handleOf(ends[1]), "x", 1)), std::errc::broken_pipe);  // nobody reads any more
  ::signal(SIGPIPE, SIG_DFL);
  ::close(ends[1]);
  // The descriptor is closed already, so success here shows that an empty write does not reach the
  // system.
  EXPECT_TRUE(fs.write(handleOf(ends[1]), "", 0));  // nothing to write is no call at all
}

}  // namespace
}  // namespace railfix
