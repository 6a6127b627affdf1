// The Windows file layer against the Windows API itself, run under Wine in
// the cross build (ctest there): a file's identity, positional reads, the
// in-place swap with hard links, through the fallback without them and of a
// read-only file, errors in Linux's words, wildcards, long and non-ASCII
// names. A small harness of its own: GoogleTest is not built for Windows
// here. Each check prints what failed; the exit status is the number of
// failures (0: all passed).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/in_place_conversion.h"
#include "files/platform.h"
#include "files/wildcards.h"
#include "files/windows_support.h"

namespace railfix {
namespace {

// Shared by the checks of every group and returned by main as the exit status, so a check that
// does not go through check() cannot fail the run.
int failures = 0;

// Counts and goes on, so one run shows all failures. Code that would dereference a failed result
// has to test for that itself and return.
void check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
}

// Two type parameters let a count be compared with 2u without a cast. The values are not printed,
// so what has to say enough to find the check.
template <typename A, typename B>
void checkEqual(const A& got, const B& expected, const std::string& what) {
  check(got == expected, what);
}

// For the helpers that call the Windows API directly. It takes value() without a test, so the
// names given to it must be valid UTF-8.
std::wstring wide(const std::string& name) { return wideFromUtf8(name).value(); }

// Goes past the file layer under test, so that a fault there cannot hide in the set-up as well.
// CREATE_ALWAYS empties a file that exists, which swaps relies on when it writes fat.cir and
// fat.bak again.
void writeBytes(const std::string& name, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // WriteFile needs a place for the count when it is called without an OVERLAPPED, even if nobody
  // reads it.
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Gives a missing file as "<missing>", a text no test writes, so a comparison fails instead of
// taking it for an empty file.
std::string readBytes(const std::string& name) {
  const HANDLE file =
      ::CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  // One read of at most 65536 bytes; a longer file would come back cut, so test files have to stay
  // below that.
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

bool exists(const std::string& name) {
  return ::GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool readOnly(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesW(wide(name).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the read-only one included, so without the first
  // test a missing file would pass for a read-only one.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Names in the directory that begin with a dot: railfix's temporary files.
std::vector<std::string> hiddenNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(wide(directory + "\\.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled found with the first match, so the body runs before the
  // search moves on.
  do {
    const std::string name = utf8FromWide(found.cFileName);
    // The directory itself and its parent match the pattern too and are no files left behind.
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// A file system without hard links, as FAT32, exFAT and many shares are.
class NoHardLinks final : public FileSystem {
 public:
  // The three calls that make a hard link fail as such a volume would have them fail; everything
  // else is inherited and works on the real disk, so the swap has to finish by another way with
  // real files.
  Result<> link(const std::string&, const std::string&) override { return windowsError(ERROR_NOT_SUPPORTED); }
  Result<> linkOpenFile(FileHandle, const std::string&, const std::string&) override {
    return windowsError(ERROR_NOT_SUPPORTED);
  }
  Result<std::string> linkTemporary(const std::string&, const std::string&) override {
    return windowsError(ERROR_NOT_SUPPORTED);
  }
};

// Converts name in place as the interactive mode does, writing converted
// for its new bytes.
InPlaceResult convertInPlace(FileSystem& fs, const std::string& name, const std::string& backup,
                             BackupMode mode, const std::string& converted) {
  // The steps build on each other: open gives the output to write to, finishOutput completes it,
  // placeBackup secures the old bytes under the backup name, and replaceFile comes last, since
  // after it the name leads to the new bytes. A step that fails returns at once, so the file is
  // not replaced without a backup in place.
  InPlaceConversion conversion(fs, name, backup, mode);
  if (InPlaceResult opened = conversion.open(); !opened) return opened;
  // fs.write reports a plain error, which is wrapped here so that callers get one type of result
  // for all the steps.
  if (const Result<> written = fs.write(conversion.output(), converted.data(), converted.size()); !written)
    return InPlaceFailure{InPlaceStep::CreateTemporary, written.error(), name, {}};
  if (InPlaceResult finished = conversion.finishOutput(Durability::SyncEach); !finished) return finished;
  if (InPlaceResult placed = conversion.placeBackup(Durability::SyncEach); !placed) return placed;
  return conversion.replaceFile(Durability::SyncEach);
}

void identities(FileSystem& fs) {
  writeBytes("one.cir", "title\n");
  // The same bytes as one.cir, so a comparison by content could not tell the two apart, but their
  // identities must.
  writeBytes("other.cir", "title\n");
  ::CreateHardLinkW(L"second.cir", L"one.cir", nullptr);
  const Result<FileStatus> one = fs.status("one.cir");
  const Result<FileStatus> spelled = fs.status(".\\one.cir");
  const Result<FileStatus> slashed = fs.status("./one.cir");
  const Result<FileStatus> second = fs.status("second.cir");
  const Result<FileStatus> other = fs.status("other.cir");
  check(one && spelled && slashed && second && other, "status of the names");
  // The checks below dereference all five results, so one missing status ends this group after its
  // failure is counted.
  if (!(one && spelled && slashed && second && other)) return;
  check(one->identity.file != 0, "a file's index is no 0");
  check(one->identity == spelled->identity && one->identity == slashed->identity,
        "two spellings of one name are one file");
  check(one->identity == second->identity, "a hard link is the same file");
  check(one->identity != other->identity, "two files with the same bytes are two files");
  // one.cir and second.cir are the two names; the other spellings of one.cir are no links.
  checkEqual(one->links, 2u, "the links of a file with two names");
  checkEqual(one->kind, FileKind::Regular, "a file's kind");
  const Result<FileStatus> directory = fs.status(".");
  check(directory && directory->kind == FileKind::Directory, "a directory's kind");
  check(!fs.status("none.cir") && fs.status("none.cir").error() == std::errc::no_such_file_or_directory,
        "a missing file is no such file");
}

void positionalReads(FileSystem& fs) {
  // Each digit is its own offset, so the bytes read show where the read took place.
  writeBytes("bytes.txt", "0123456789");
  const Result<FileHandle> file = fs.openForReading("bytes.txt");
  check(bool(file), "open for reading");
  if (!file) return;
  char two[2];
  (void)fs.read(*file, two, 2);
  char four[4];
  const Result<std::size_t> got = fs.readAt(*file, four, 4, 5);
  // Four bytes from offset 5 are "5678". The length is passed because the buffer has no closing
  // NUL.
  check(got && *got == 4 && std::string(four, 4) == "5678", "a read at an offset reads there");
  const Result<std::uint64_t> position = fs.position(*file);
  // The plain read before took 2 bytes, so the position must still be 2 and not 9, where the read
  // at an offset ended.
  check(position && *position == 2, "a read at an offset leaves the position where it stood");
  // Offset 100 lies beyond the 10 bytes: that is a success with 0 bytes and not an error, as pread
  // has it.
  const Result<std::size_t> past = fs.readAt(*file, four, 4, 100);
  check(past && *past == 0, "a read past the end reads nothing");
  (void)fs.close(*file);
}

void swaps(FileSystem& fs) {
  writeBytes("linked.cir", "old\r\n");
  InPlaceResult done = convertInPlace(fs, "linked.cir", "linked.bak", BackupMode::Create, "new\r\n");
  check(bool(done), "in place with a hard link: " + (done ? std::string() : done.error().error.message()));
  checkEqual(readBytes("linked.cir"), std::string("new\r\n"), "the conversion under the name");
  checkEqual(readBytes("linked.bak"), std::string("old\r\n"), "the old bytes under the backup");

  // The same swap where no hard link can be made; names and bytes must end up as they do with
  // links.
  NoHardLinks noLinks;
  writeBytes("fat.cir", "old\n");
  done = convertInPlace(noLinks, "fat.cir", "fat.bak", BackupMode::Create, "new\n");
  check(bool(done), "in place without hard links: " + (done ? std::string() : done.error().error.message()));
  checkEqual(readBytes("fat.cir"), std::string("new\n"), "the conversion under the name, without hard links");
  checkEqual(readBytes("fat.bak"), std::string("old\n"),
             "the old bytes under the backup, without hard links");
  // Puts a backup in the way with bytes of its own: "old" under fat.bak afterwards shows that it
  // was replaced, "older" would show that it was kept.
  writeBytes("fat.bak", "older\n");
  writeBytes("fat.cir", "old\n");
  done = convertInPlace(noLinks, "fat.cir", "fat.bak", BackupMode::Replace, "new\n");
  check(bool(done), "replacing a backup without hard links");
  checkEqual(readBytes("fat.bak"), std::string("old\n"), "the replaced backup, without hard links");

  // Windows refuses to replace or delete a file with the read-only attribute, so the swap has to
  // deal with it and still leave it set on both the conversion and the backup.
  writeBytes("locked.cir", "old\n");
  ::SetFileAttributesW(L"locked.cir", FILE_ATTRIBUTE_READONLY);
  done = convertInPlace(fs, "locked.cir", "locked.bak", BackupMode::Create, "new\n");
  check(bool(done), "in place of a read-only file: " + (done ? std::string() : done.error().error.message()));
  checkEqual(readBytes("locked.cir"), std::string("new\n"), "a read-only file converted");
  check(readOnly("locked.cir"), "the conversion of a read-only file is read-only");
  check(readOnly("locked.bak"), "the backup of a read-only file is read-only");
  // Stands last so that it covers all the swaps above. Any other name in the working directory
  // that begins with a dot would fail it too.
  check(hiddenNames(".").empty(), "no temporary file is left");
}

void errors() {
  checkEqual(windowsError(ERROR_FILE_NOT_FOUND).message(), std::string("No such file or directory"),
             "a missing file in Linux's words");
  checkEqual(windowsError(ERROR_ACCESS_DENIED).message(), std::string("Permission denied"),
             "access denied in Linux's words");
  // Windows has two codes for a pipe whose other end is gone, and callers should have to know just
  // one error.
  check(windowsError(ERROR_NO_DATA) == std::errc::broken_pipe, "a closed pipe is a broken pipe");
  check(windowsError(ERROR_BROKEN_PIPE) == std::errc::broken_pipe, "a broken pipe");
  check(windowsError(ERROR_SHARING_VIOLATION) == std::errc::device_or_resource_busy, "a file open elsewhere");
  checkEqual(windowsError(ERROR_SHARING_VIOLATION).message(),
             std::string("The file is open in another program"), "the words for a file open elsewhere");
  checkEqual(errnoText(ENOMEM), std::string("Cannot allocate memory"), "an errno value in Linux's words");
  checkEqual(errnoText(ENOSPC), std::string("No space left on device"), "a full disk in Linux's words");
  checkEqual(errnoText(EXDEV), std::string("Invalid cross-device link"), "another volume in Linux's words");
  // ERROR_INVALID_DRIVE is 15, so this is code 1015, whose text comes from the system. Such texts
  // usually end in a full stop and a line break, which would stand in the middle of a report line.
  const std::string other = windowsError(ERROR_INVALID_DRIVE + 1000).message();
  check(!other.empty() && other.back() != '.' && other.back() != '\n',
        "the system's words, without a full stop");
}

void wildcards() {
  ::CreateDirectoryW(L"w", nullptr);
  // Beside the files to find stand some to leave: x.cirx, which Windows' own search can match to
  // *.cir through its short name, a hidden file and, made next, a directory named d.cir.
  for (const char* name : {"w\\b.cir", "w\\a.cir", "w\\A2.CIR", "w\\c.lib", "w\\x.cirx", "w\\.hidden.cir"})
    writeBytes(name, "t\n");
  ::CreateDirectoryW(L"w\\d.cir", nullptr);
  std::vector<std::string> names;
  check(expandWildcards("w\\*.cir", names), "a pattern that matches");
  // Ordered by bytes, so the capital A (0x41) puts A2.CIR before a.cir (0x61), whatever order the
  // directory search gives.
  checkEqual(names, std::vector<std::string>{"w\\A2.CIR", "w\\a.cir", "w\\b.cir"},
             "the files a pattern matches, in the order of their bytes");
  names.clear();
  // The path keeps the slash as it was typed: w/c.lib and not w\c.lib.
  check(expandWildcards("w/?.lib", names) && names == std::vector<std::string>{"w/c.lib"},
        "? takes one character");
  names.clear();
  // False with nothing added lets the caller take the argument as a plain name, and so report it
  // as a missing file.
  check(!expandWildcards("w\\*.sub", names) && names.empty(), "a pattern that matches nothing is a name");
  check(!expandWildcards("w\\a.cir", names), "a name without wildcards is a name");
}

void names(FileSystem& fs) {
  // A directory deeper than the old limit of 260 characters.
  std::string deep = ".";
  // Each round adds 40 characters, the backslash and a name of 39, so the path grows from 1 to 321
  // in 8 rounds. The directories are made one by one because CreateDirectoryW makes just the last
  // part of a path.
  while (deep.size() < 300) {
    deep += "\\a-directory-of-forty-characters-or-so-x";
    ::CreateDirectoryW(systemPath(deep).value().c_str(), nullptr);
  }
  const std::string name = deep + "\\long.cir";
  // Made through the file layer because writeBytes passes a name on without systemPath, which the
  // directories above needed for their length.
  const Result<FileHandle> created = fs.create(name, 0644);
  check(bool(created), "a file with a long name is created");
  if (created) {
    (void)fs.write(*created, "old\n", 4);
    (void)fs.close(*created);
  }
  const InPlaceResult done = convertInPlace(fs, name, name + ".bak", BackupMode::Create, "new\n");
  check(bool(done), "a file with a long name converted in place");
  const Result<FileStatus> status = fs.status(name);
  check(status && status->size == 4, "a long name's status");

  // The bytes are written as escapes, so the name does not depend on the encoding of the source. A
  // hex escape runs on over hex digits; here an s, a hyphen or a full stop ends it in time.
  const std::string accented = "r\xC3\xA9sum\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.cir";
  writeBytes(accented, "old\n");
  // Asks Windows by the UTF-16 name before the conversion, so a failure later on is not one of the
  // set-up.
  check(exists(accented), "a non-ASCII name is made");
  const InPlaceResult converted =
      convertInPlace(fs, accented, accented + ".bak", BackupMode::Create, "new\n");
  check(bool(converted), "a non-ASCII name converted in place");
  checkEqual(readBytes(accented + ".bak"), std::string("old\n"), "the backup of a non-ASCII name");
}

}  // namespace
}  // namespace railfix

// The groups use relative names and so work in the current directory, where their files stay. None
// needs the files of another, so one can be left out or moved while looking for a failure.
int main() {
  railfix::FileSystem& fs = railfix::systemFileSystem();
  railfix::identities(fs);
  railfix::positionalReads(fs);
  railfix::swaps(fs);
  railfix::errors();
  railfix::wildcards();
  railfix::names(fs);
  std::printf("%d failed\n", railfix::failures);
  return railfix::failures;
}
