// The FileSystem and the platform's other services on Windows: every call
// of the file layer into the Win32 API is here (and, for the console's
// interrupts and wildcards, in interrupt_cleanup_windows.cpp and
// wildcards_windows.cpp).
//
// Names are UTF-8 inside railfix and UTF-16 in every call (windows_support.h).
// Files are opened with read, write and delete sharing, so that railfix never
// keeps another program from opening, renaming or deleting a file it reads.
// The in-place swap maps onto the system as follows:
//   - the backup is a hard link (CreateHardLinkW) where the volume has them;
//     FAT32, exFAT and many network shares have none and say so, and the
//     in-place conversion then renames the file to its backup name instead;
//   - the conversion is put in place by MoveFileExW(MOVEFILE_REPLACE_EXISTING
//     | MOVEFILE_WRITE_THROUGH): one rename that replaces the name in one
//     step, so that the name holds the old bytes or the whole conversion.
//     ReplaceFileW is not used: it is several steps, documented to stop
//     half-way (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the file under the
//     backup name only), and the attributes it carries over are set here by
//     the in-place conversion, as on Linux;
//   - a file open in another program that did not allow delete sharing (an
//     editor, the simulator) cannot be renamed over: the backup step looks
//     for that first, so that the run fails with "The file is open in
//     another program" before anything is changed;
//   - the read-only attribute is the permission bits' write bits: a file
//     without them is read-only, and the conversion of a read-only file is
//     read-only too. A read-only name is replaced by taking the attribute
//     off the old file for the rename and giving it back afterwards, so that
//     the backup keeps it.
// Durability: FlushFileBuffers makes a file's bytes durable; renames are
// written through (MOVEFILE_WRITE_THROUGH) and NTFS logs every change of a
// directory, so syncDirectory has nothing to do. Flushing a whole volume
// needs administrator rights, so syncFileSystem is not offered, and the
// batch modes flush each file instead (syncsWholeFileSystems()).

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "files/file_system.h"
#include "files/platform.h"
#include "files/windows_support.h"

namespace railfix {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

// A standard handle the program was started without is null (or invalid):
// the calls on it fail as on a closed descriptor, not by chance.
bool noHandle(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }
const std::error_code kClosed = windowsError(ERROR_INVALID_HANDLE);
FileHandle fileOf(HANDLE handle) { return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(handle)); }

// A name that is no UTF-8, or holds a NUL: as on Linux, an invalid argument.
const std::error_code kNoSuchName = std::make_error_code(std::errc::invalid_argument);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One call's size: ReadFile and WriteFile take a DWORD.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

// A handle that closes itself.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE openName(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

std::chrono::system_clock::time_point timeOf(const FILETIME& time) {
  // 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;
  const auto since = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(
      static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kEpochTicks));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// What the read-only attribute stands for in permission bits.
std::uint32_t permissionsOf(DWORD attributes) {
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::uint32_t bits = directory ? 0555 : 0444;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) bits |= 0222;
  return bits;
}

Result<FileStatus> statusOfHandle(HANDLE handle, bool asLink) {
  if (noHandle(handle)) return kClosed;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return lastWindowsError();
    FileStatus status;  // a pipe, the console or a device
    status.kind = FileKind::Other;
    status.permissions = 0666;
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    // Wine gives no identity for a handle that a Linux parent opened (a
    // redirected standard input): its kind and size still tell a regular
    // file, which is all a stream's reader asks.
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
      return lastWindowsError();
    FileStatus status;
    status.kind = standard.Directory ? FileKind::Directory : FileKind::Regular;
    status.size = standard.Directory ? 0 : static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    status.permissions = 0666;
    status.links = standard.NumberOfLinks;
    return status;
  }
  FileStatus status;
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.kind = directory ? FileKind::Directory : FileKind::Regular;
  if (asLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      status.kind = FileKind::SymbolicLink;
    }
  }
  status.size = directory ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  status.permissions = permissionsOf(info.dwFileAttributes);
  status.modified = timeOf(info.ftLastWriteTime);
  status.links = info.nNumberOfLinks;
  status.identity.volume = info.dwVolumeSerialNumber;
  status.identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return status;
}

Result<FileStatus> statusOfName(const std::string& name, bool asLink) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  // No access beyond the attributes: this opens a file whatever sharing its
  // other users allowed. Backup semantics open directories too.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (asLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const OwnedHandle handle(openName(*path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags));
  if (!handle.valid()) return lastWindowsError();
  return statusOfHandle(handle.get(), asLink);
}

// Sets or clears the read-only attribute of an open file; gives the
// attributes it had.
Result<DWORD> setReadOnly(HANDLE handle, bool readOnly) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return lastWindowsError();
  const DWORD before = basic.FileAttributes;
  DWORD after = readOnly ? (before | FILE_ATTRIBUTE_READONLY) : (before & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (after == before) return before;
  // Zero would mean "leave the attributes as they are".
  if (after == 0) after = FILE_ATTRIBUTE_NORMAL;
  basic.FileAttributes = after;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return lastWindowsError();
  return before;
}

bool isReadOnlyName(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Whether another program holds the file open without allowing it to be
// deleted or renamed: opening it for deletion, with every sharing allowed,
// is refused exactly then.
Result<> refuseIfOpenElsewhere(const std::wstring& path) {
  const OwnedHandle probe(openName(*&path, DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!probe.valid() && isSharingViolation(::GetLastError())) return lastWindowsError();
  return {};
}

// One file is read at its position and at offsets at once: a batch reads it
// on for the conversion while it compares the conversion with the old bytes
// at their offsets, on another thread. On Windows a read at an offset moves
// the position too, and railfix puts it back (readAt): sequential reads of
// disk files and positional reads take turns under this lock, so that none
// reads from a position moved by another. The positions belong to the
// process's handles, so the lock is the process's.
std::mutex& positionLock() {
  static std::mutex lock;
  return lock;
}

// Fills the trailing "XXXXXX" of a template with random letters and digits.
bool fillTemplate(std::string& name) {
  constexpr std::size_t kCount = 6;
  if (name.size() < kCount || name.compare(name.size() - kCount, kCount, "XXXXXX") != 0) return false;
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (std::size_t i = 0; i < kCount; ++i) name[name.size() - kCount + i] = kLetters[random() % 62];
  return true;
}

bool nameTaken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// A console is written in UTF-16, so that every name shows as it is,
// whatever the console's code page.
Result<> writeConsole(HANDLE console, const char* data, std::size_t n) {
  const std::wstring text =
      std::wstring(wideFromUtf8(std::string_view(data, n))
                       .value_or(std::wstring(data, data + n)));  // bytes that are no UTF-8: shown one by one
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!::WriteConsoleW(console, text.data() + done, chunk, &written, nullptr)) return lastWindowsError();
    if (written == 0) return windowsError(ERROR_WRITE_FAULT);
    done += written;
  }
  return {};
}

// A line typed at the console, in UTF-8, at most n bytes: ReadConsoleW gives
// UTF-16, which is 3 bytes of UTF-8 a unit at most. Ctrl-Z at the start of
// a line is the end of the input, as the C runtime takes it.
Result<std::size_t> readConsole(HANDLE console, char* data, std::size_t n) {
  if (n < 4) return windowsError(ERROR_INSUFFICIENT_BUFFER);
  std::wstring units(std::min<std::size_t>(n / 3, 4096), L'\0');
  DWORD got = 0;
  if (!::ReadConsoleW(console, units.data(), static_cast<DWORD>(units.size()), &got, nullptr))
    return lastWindowsError();
  units.resize(got);
  if (!units.empty() && units.front() == L'\x1a') return std::size_t{0};
  const std::string text = utf8FromWide(units);
  std::copy(text.begin(), text.end(), data);
  return text.size();
}

}  // namespace

Result<FileStatus> FileSystem::status(const std::string& name) { return statusOfName(name, false); }

Result<FileStatus> FileSystem::linkStatus(const std::string& name) { return statusOfName(name, true); }

Result<> FileSystem::createDirectory(const std::string& name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  if (::CreateDirectoryW(path->c_str(), nullptr) == 0) return lastWindowsError();
  return {};
}

Result<std::vector<DirectoryEntry>> FileSystem::listDirectory(const std::string& name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  std::wstring pattern = *path;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return lastWindowsError();
  std::vector<DirectoryEntry> entries;
  do {
    const std::wstring_view entryName = data.cFileName;
    if (entryName == L"." || entryName == L"..") continue;
    DirectoryEntry found{utf8FromWide(entryName), FileKind::Regular};
    // A reparse point that is a symbolic link or a junction is a link,
    // whatever it points at; a directory otherwise is one.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      found.kind = FileKind::SymbolicLink;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      found.kind = FileKind::Directory;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      found.kind = FileKind::Other;
    }
    entries.push_back(std::move(found));
  } while (::FindNextFileW(search, &data));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return windowsError(ended);
  return entries;
}

Result<std::string> FileSystem::resolve(const std::string& name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  const OwnedHandle handle(openName(*path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!handle.valid()) return lastWindowsError();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle.get(), full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return lastWindowsError();
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length + 1);
  }
  // The system gives \\?\C:\... and \\?\UNC\server\...: the names a user
  // writes are C:\... and \\server\....
  if (full.starts_with(L"\\\\?\\UNC\\")) {
    full = L"\\\\" + full.substr(8);
  } else if (full.starts_with(L"\\\\?\\")) {
    full = full.substr(4);
  }
  return utf8FromWide(full);
}

Result<> FileSystem::mayCreateIn(const std::string& directory) {
  // Who may create a name is a matter of the directory's access control
  // list, asked as the system would ask it (AccessCheck with this process's
  // token), and of the volume, which may be read-only. Nothing is made:
  // a run that changes nothing leaves the directory as it was.
  const Result<FileStatus> info = status(directory);
  if (!info) return info.error();
  if (info->kind != FileKind::Directory) return windowsError(ERROR_DIRECTORY);
  const std::optional<std::wstring> path = systemPath(directory);
  if (!path) return kNoSuchName;
  {
    const OwnedHandle handle(
        openName(*path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    DWORD flags = 0;
    if (handle.valid() &&
        ::GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0) {
      return windowsError(ERROR_WRITE_PROTECT);
    }
  }
  constexpr SECURITY_INFORMATION kWanted =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::GetFileSecurityW(path->c_str(), kWanted, nullptr, 0, &size);
  if (size == 0) return {};  // no security descriptor to ask (FAT): anyone may
  std::string descriptor(size, '\0');
  if (!::GetFileSecurityW(path->c_str(), kWanted, descriptor.data(), size, &size)) return {};
  HANDLE process = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) return {};
  HANDLE token = nullptr;
  const bool duplicated = ::DuplicateToken(process, SecurityImpersonation, &token) != 0;
  ::CloseHandle(process);
  if (!duplicated) return {};
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE;
  ::MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const bool asked = ::AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges, &privilegesSize,
                                   &granted, &allowed) != 0;
  ::CloseHandle(token);
  if (asked && !allowed) return windowsError(ERROR_ACCESS_DENIED);
  return {};
}

Result<> FileSystem::mayReplace(const std::string& name, const FileStatus&) {
  // No sticky directories here: the access control list decides, as the
  // rename will. What Windows adds is sharing: a file another program holds
  // open without delete sharing cannot be renamed over.
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  return refuseIfOpenElsewhere(*path);
}

Result<std::uint64_t> FileSystem::longestName(const std::string& directory) {
  const std::optional<std::wstring> path = systemPath(directory);
  if (!path) return kNoSuchName;
  const OwnedHandle handle(openName(*path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!handle.valid()) return lastWindowsError();
  DWORD longest = 0;
  if (!::GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0))
    return std::uint64_t{255};  // the volume does not say: NTFS's and FAT's limit
  // In UTF-16 units, which a name in bytes of UTF-8 never has fewer of:
  // the limit in bytes is safe, if strict for names beyond ASCII.
  return std::uint64_t{longest};
}

Result<> FileSystem::linkOpenFile(FileHandle, const std::string& name, const std::string& newName) {
  // Windows makes links of names only (CreateHardLinkW): the name it is, as
  // the interface allows; the in-place conversion has checked that the name
  // still holds the file it read.
  return link(name, newName);
}

Result<> FileSystem::link(const std::string& existing, const std::string& newName) {
  const std::optional<std::wstring> from = systemPath(existing);
  const std::optional<std::wstring> to = systemPath(newName);
  if (!from || !to) return kNoSuchName;
  // The backup is made before the swap: a file that the swap could not
  // rename over fails here, while nothing has changed yet.
  if (const Result<> free = refuseIfOpenElsewhere(*from); !free) return free;
  if (!::CreateHardLinkW(to->c_str(), from->c_str(), nullptr)) return lastWindowsError();
  return {};
}

Result<std::string> FileSystem::linkTemporary(const std::string& existing, const std::string& nameTemplate) {
  const std::optional<std::wstring> from = systemPath(existing);
  if (!from) return kNoSuchName;
  if (const Result<> free = refuseIfOpenElsewhere(*from); !free) return free.error();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = nameTemplate;
    if (!fillTemplate(candidate)) return windowsError(ERROR_INVALID_NAME);
    const std::optional<std::wstring> to = systemPath(candidate);
    if (!to) return kNoSuchName;
    if (::CreateHardLinkW(to->c_str(), from->c_str(), nullptr)) return candidate;
    if (!nameTaken(::GetLastError())) return lastWindowsError();
  }
  return windowsError(ERROR_FILE_EXISTS);
}

Result<> FileSystem::rename(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = systemPath(from);
  const std::optional<std::wstring> target = systemPath(to);
  if (!source || !target) return kNoSuchName;
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(source->c_str(), target->c_str(), kFlags)) return {};
  const DWORD code = ::GetLastError();
  if (code != ERROR_ACCESS_DENIED || !isReadOnlyName(*target)) return windowsError(code);
  // A read-only name is not replaced: take the attribute off the old file
  // for the rename, and give it back to that file (which lives on as the
  // backup) whatever the rename did.
  const OwnedHandle old(openName(*target, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS));
  if (!old.valid()) return windowsError(code);
  const Result<DWORD> attributes = setReadOnly(old.get(), false);
  if (!attributes) return windowsError(code);
  const bool moved = ::MoveFileExW(source->c_str(), target->c_str(), kFlags) != 0;
  const DWORD moveCode = ::GetLastError();
  (void)setReadOnly(old.get(), true);
  if (!moved) return windowsError(moveCode);
  return {};
}

Result<> FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = systemPath(from);
  const std::optional<std::wstring> target = systemPath(to);
  if (!source || !target) return kNoSuchName;
  // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing name
  // itself, in the same step.
  if (!::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH)) return lastWindowsError();
  return {};
}

Result<> FileSystem::remove(const std::string& name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  if (::DeleteFileW(path->c_str())) return {};
  const DWORD code = ::GetLastError();
  // A read-only file is removed as on Linux, where only the directory's
  // permissions decide.
  if (code != ERROR_ACCESS_DENIED || !isReadOnlyName(*path)) return windowsError(code);
  const DWORD attributes = ::GetFileAttributesW(path->c_str());
  const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  ::SetFileAttributesW(path->c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable);
  if (::DeleteFileW(path->c_str())) return {};
  const DWORD deleteCode = ::GetLastError();
  ::SetFileAttributesW(path->c_str(), attributes);
  return windowsError(deleteCode);
}

Result<> FileSystem::syncDirectory(const std::string&) {
  // Renames are written through and NTFS logs every change of a directory
  // (see the top of this file).
  return {};
}

Result<FileHandle> FileSystem::openForReading(const std::string& name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  const HANDLE handle = openName(*path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A directory cannot be opened as a file: say what Linux says.
    if (code == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(path->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::make_error_code(std::errc::is_a_directory);
    }
    return windowsError(code);
  }
  return fileOf(handle);
}

Result<FileHandle> FileSystem::create(const std::string& name, std::uint32_t permissions) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  const DWORD attributes = (permissions & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  const HANDLE handle = openName(*path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, attributes);
  if (handle == INVALID_HANDLE_VALUE) return lastWindowsError();
  return fileOf(handle);
}

Result<CreatedFile> FileSystem::createTemporary(const std::string& nameTemplate) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = nameTemplate;
    if (!fillTemplate(candidate)) return windowsError(ERROR_INVALID_NAME);
    const std::optional<std::wstring> path = systemPath(candidate);
    if (!path) return kNoSuchName;
    const HANDLE handle = openName(*path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) return CreatedFile{candidate, fileOf(handle)};
    if (!nameTaken(::GetLastError())) return lastWindowsError();
  }
  return windowsError(ERROR_FILE_EXISTS);
}

Result<std::size_t> FileSystem::read(FileHandle file, char* data, std::size_t n) {
  const HANDLE handle = handleOf(file);
  if (noHandle(handle)) return kClosed;
  if (isConsole(handle)) return readConsole(handle, data, n);
  // A file's position is shared with positional reads (readAt); a pipe,
  // which may wait long for its writer, has none.
  std::unique_lock<std::mutex> lock(positionLock(), std::defer_lock);
  if (::GetFileType(handle) == FILE_TYPE_DISK) lock.lock();
  DWORD got = 0;
  if (::ReadFile(handle, data, static_cast<DWORD>(std::min(n, kLargestCall)), &got, nullptr)) return got;
  const DWORD code = ::GetLastError();
  // The writer of a pipe has closed it: the end of the input.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::size_t{0};
  // A directory is no input: say what Linux says.
  if (const Result<FileStatus> info = statusOfHandle(handle, false);
      info && info->kind == FileKind::Directory)
    return std::make_error_code(std::errc::is_a_directory);
  return windowsError(code);
}

Result<std::size_t> FileSystem::readAt(FileHandle file, char* data, std::size_t n, std::uint64_t offset) {
  // The offset goes with the call, so that no other read of the handle comes
  // between a seek and a read (the C runtime's pread is the two).
  // On a handle opened for synchronous use, such a read also moves the
  // handle's position to its end: the position is put back, so that a
  // positional read leaves it where it stood, as pread does. The read and
  // the return are one step for the other readers of the file
  // (positionLock).
  const HANDLE handle = handleOf(file);
  if (noHandle(handle)) return kClosed;
  const std::lock_guard<std::mutex> lock(positionLock());
  LARGE_INTEGER before{};
  const bool knowsPosition = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &before, FILE_CURRENT) != 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool read = ::ReadFile(handle, data, static_cast<DWORD>(std::min(n, kLargestCall)), &got, &at) != 0;
  const DWORD code = ::GetLastError();
  if (knowsPosition) ::SetFilePointerEx(handle, before, nullptr, FILE_BEGIN);
  if (read) return got;
  if (code == ERROR_HANDLE_EOF) return std::size_t{0};
  return windowsError(code);
}

Result<> FileSystem::write(FileHandle file, const char* data, std::size_t n) {
  const HANDLE handle = handleOf(file);
  if (noHandle(handle)) return kClosed;
  if (isConsole(handle)) return writeConsole(handle, data, n);
  while (n > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(n, kLargestCall)), &written, nullptr))
      return lastWindowsError();
    if (written == 0) return windowsError(ERROR_WRITE_FAULT);
    data += written;
    n -= written;
  }
  return {};
}

Result<std::uint64_t> FileSystem::position(FileHandle file) {
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handleOf(file), LARGE_INTEGER{}, &at, FILE_CURRENT)) return lastWindowsError();
  return static_cast<std::uint64_t>(at.QuadPart);
}

Result<> FileSystem::setPosition(FileHandle file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN)) return lastWindowsError();
  return {};
}

Result<FileStatus> FileSystem::statusOf(FileHandle file) { return statusOfHandle(handleOf(file), false); }

Result<> FileSystem::changeOwner(FileHandle, FileOwner) {
  // Windows files have no owner and group of this kind (their owner is in
  // the access control list, which the new file takes from its directory).
  return std::make_error_code(std::errc::operation_not_supported);
}

Result<> FileSystem::changePermissions(FileHandle file, std::uint32_t permissions) {
  // Of the permission bits Windows keeps one: a file nobody may write is
  // read-only.
  const Result<DWORD> set = setReadOnly(handleOf(file), (permissions & 0222) == 0);
  if (!set) return set.error();
  return {};
}

Result<> FileSystem::sync(FileHandle file) {
  if (!::FlushFileBuffers(handleOf(file))) return lastWindowsError();
  return {};
}

Result<> FileSystem::syncFileSystem(const std::string&) {
  // Flushing a volume needs administrator rights (see the top of this file).
  return std::make_error_code(std::errc::operation_not_supported);
}

Result<> FileSystem::close(FileHandle file) {
  if (noHandle(handleOf(file))) return kClosed;
  if (!::CloseHandle(handleOf(file))) return lastWindowsError();
  return {};
}

// Names in an open directory. Windows reaches an entry by its whole name,
// not through a handle of its directory (CreateFileW takes no directory):
// the directory is held open without delete sharing, which keeps it, and
// with it every directory above it, from being renamed, moved or removed
// while it is open, so that its name keeps reaching it; and an entry that
// is a reparse point (a symbolic link, a junction) is opened as such, not
// followed.
namespace {

struct OpenDirectory {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;  // with a slash at its end
};

OpenDirectory& openDirectoryOf(DirectoryHandle directory) {
  return *reinterpret_cast<OpenDirectory*>(static_cast<std::intptr_t>(directory));
}

bool entryName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

std::string inDirectory(DirectoryHandle directory, const std::string& name) {
  return openDirectoryOf(directory).name + name;
}

bool isReparsePoint(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
         (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// followLink: a name the user gave, whose links are followed.
Result<DirectoryHandle> holdDirectory(const std::string& name, bool followLink) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return kNoSuchName;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!followLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      ::CreateFileW(path->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastWindowsError();
  const Result<FileStatus> status = statusOfHandle(handle, false);
  if (!followLink && isReparsePoint(handle)) {
    ::CloseHandle(handle);
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (!status || status->kind != FileKind::Directory) {
    ::CloseHandle(handle);
    return std::make_error_code(std::errc::not_a_directory);
  }
  auto* open = new OpenDirectory{handle, name};
  if (!open->name.ends_with('/') && !open->name.ends_with('\\')) open->name += '\\';
  return static_cast<DirectoryHandle>(reinterpret_cast<std::intptr_t>(open));
}

}  // namespace

Result<DirectoryHandle> FileSystem::openDirectory(const std::string& name) {
  return holdDirectory(name, true);
}

Result<DirectoryHandle> FileSystem::openDirectoryIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  return holdDirectory(inDirectory(directory, name), false);
}

Result<> FileSystem::closeDirectory(DirectoryHandle directory) {
  OpenDirectory* open = &openDirectoryOf(directory);
  const bool closed = ::CloseHandle(open->handle) != 0;
  const std::error_code error = closed ? std::error_code() : lastWindowsError();
  delete open;
  if (!closed) return error;
  return {};
}

Result<FileStatus> FileSystem::statusOfDirectory(DirectoryHandle directory) {
  return statusOfHandle(openDirectoryOf(directory).handle, false);
}

Result<std::vector<DirectoryEntry>> FileSystem::listDirectoryIn(DirectoryHandle directory) {
  return listDirectory(openDirectoryOf(directory).name);
}

Result<FileStatus> FileSystem::linkStatusIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  const Result<FileStatus> status = linkStatus(inDirectory(directory, name));
  // Any reparse point is a link here: none is followed.
  if (status && status->kind != FileKind::SymbolicLink) {
    const std::optional<std::wstring> path = systemPath(inDirectory(directory, name));
    const DWORD attributes = path ? ::GetFileAttributesW(path->c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      FileStatus link = *status;
      link.kind = FileKind::SymbolicLink;
      return link;
    }
  }
  return status;
}

Result<FileHandle> FileSystem::openForReadingIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  const std::optional<std::wstring> path = systemPath(inDirectory(directory, name));
  if (!path) return kNoSuchName;
  const HANDLE handle =
      openName(*path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return openForReading(inDirectory(directory, name)).error();
  if (isReparsePoint(handle)) {
    ::CloseHandle(handle);
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return fileOf(handle);
}

Result<CreatedFile> FileSystem::createTemporaryIn(DirectoryHandle directory,
                                                  const std::string& nameTemplate) {
  if (!entryName(nameTemplate)) return kNoSuchName;
  Result<CreatedFile> created = createTemporary(inDirectory(directory, nameTemplate));
  if (!created) return created.error();
  return CreatedFile{lastComponent(created->name), created->handle};
}

Result<> FileSystem::linkIn(DirectoryHandle directory, const std::string& existing,
                            const std::string& newName) {
  if (!entryName(existing) || !entryName(newName)) return kNoSuchName;
  return link(inDirectory(directory, existing), inDirectory(directory, newName));
}

Result<> FileSystem::linkOpenFileIn(FileHandle, DirectoryHandle directory, const std::string& name,
                                    const std::string& newName) {
  return linkIn(directory, name, newName);
}

Result<std::string> FileSystem::linkTemporaryIn(DirectoryHandle directory, const std::string& existing,
                                                const std::string& nameTemplate) {
  if (!entryName(existing) || !entryName(nameTemplate)) return kNoSuchName;
  const Result<std::string> linked =
      linkTemporary(inDirectory(directory, existing), inDirectory(directory, nameTemplate));
  if (!linked) return linked.error();
  return lastComponent(*linked);
}

Result<> FileSystem::renameIn(DirectoryHandle directory, const std::string& from, const std::string& to) {
  if (!entryName(from) || !entryName(to)) return kNoSuchName;
  return rename(inDirectory(directory, from), inDirectory(directory, to));
}

Result<> FileSystem::renameNoReplaceIn(DirectoryHandle directory, const std::string& from,
                                       const std::string& to) {
  if (!entryName(from) || !entryName(to)) return kNoSuchName;
  return renameNoReplace(inDirectory(directory, from), inDirectory(directory, to));
}

Result<> FileSystem::removeIn(DirectoryHandle directory, const std::string& name) {
  if (!entryName(name)) return kNoSuchName;
  return remove(inDirectory(directory, name));
}

Result<> FileSystem::syncDirectoryIn(DirectoryHandle) { return {}; }

Result<> FileSystem::mayCreateInDirectory(DirectoryHandle directory) {
  return mayCreateIn(openDirectoryOf(directory).name);
}

Result<> FileSystem::mayReplaceIn(DirectoryHandle directory, const std::string& name,
                                  const FileStatus& file) {
  if (!entryName(name)) return kNoSuchName;
  return mayReplace(inDirectory(directory, name), file);
}

Result<std::uint64_t> FileSystem::longestNameIn(DirectoryHandle directory) {
  return longestName(openDirectoryOf(directory).name);
}

Result<> FileSystem::syncFileSystemOf(DirectoryHandle) {
  return std::make_error_code(std::errc::operation_not_supported);
}

Result<FileHandle> FileSystem::duplicate(FileHandle file) {
  HANDLE second = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(file), ::GetCurrentProcess(), &second, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return lastWindowsError();
  return fileOf(second);
}

Result<bool> FileSystem::lockIfFree(FileHandle file) {
  // The last byte a file could hold: no write reaches it.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return true;
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
  return windowsError(code);
}

FileSystem& systemFileSystem() {
  static FileSystem system;
  return system;
}

std::string errnoText(int error) {
  // The values whose words the C runtime (msvcrt) has otherwise.
  struct Words {
    int error;
    const char* text;
  };
  static constexpr Words kLinuxWords[] = {
      {ENOMEM, "Cannot allocate memory"},
      {EXDEV, "Invalid cross-device link"},
      {ENAMETOOLONG, "File name too long"},
      {E2BIG, "Argument list too long"},
      {ENOTTY, "Inappropriate ioctl for device"},
      {ESPIPE, "Illegal seek"},
      {ERANGE, "Numerical result out of range"},
      {EILSEQ, "Invalid or incomplete multibyte or wide character"},
      {EOPNOTSUPP, "Operation not supported"},
      {EOVERFLOW, "Value too large for defined data type"},
      {ETIMEDOUT, "Connection timed out"},
  };
  for (const Words& words : kLinuxWords) {
    if (words.error == error) return words.text;
  }
  return std::strerror(error);
}

bool syncsWholeFileSystems() { return false; }

bool linksOpenFiles() { return false; }

bool namesIgnoreCase() { return true; }

bool namesAreUnicode() { return true; }

std::uint64_t openFileLimit() {
  // A process may hold some sixteen million handles: no limit a batch meets.
  return std::uint64_t{1} << 20;
}

FileHandle standardInput() { return fileOf(::GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle standardOutput() { return fileOf(::GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle standardError() { return fileOf(::GetStdHandle(STD_ERROR_HANDLE)); }

bool isTerminal(FileHandle file) { return isConsole(handleOf(file)); }

unsigned availableCpus() {
  unsigned cpus = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // start /affinity (or a job object) may give the process fewer.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    cpus = std::min(cpus, static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process))));
  }
  return std::max(1u, cpus);
}

std::string directoryPrefix(const std::string& name) {
  // Either slash separates; a drive's letter and colon alone ("C:a.cir")
  // name the drive's working directory.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) return name.substr(0, slash + 1);
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return name.substr(0, 2);
  return {};
}

std::string slashedName(const std::string& name) {
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

}  // namespace railfix
