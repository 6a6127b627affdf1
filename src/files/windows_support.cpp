/*
 * Carries names and error codes across the border between the program's UTF-8 and the wide Windows
 * calls. An error code is only paired with the category object when it is made; its text and its
 * portable condition are looked up when asked for, both from one table, and FormatMessageW
 * supplies the text of a code the table lacks. Names go in through a strict conversion that
 * refuses malformed text, on which the long-path form is built. The way back is lenient and serves
 * the system's message texts too.
 */
#include "files/windows_support.h"

#include <iterator>

namespace railfix {

namespace {

// The common failures: what Linux calls the same failure, and its words
// there (glibc's strerror), so that a message reads the same on both.
struct KnownError {
  DWORD code;
  std::errc condition;
  const char* text;
};

// Each code stands here once, while several may share a condition: both ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND compare equal to no_such_file_or_directory. A row sets the message and the
// comparison together.
constexpr KnownError kKnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_BAD_NET_NAME, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied, "Permission denied"},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy, "The file is open in another program"},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy, "The file is open in another program"},
    {ERROR_USER_MAPPED_FILE, std::errc::device_or_resource_busy, "The file is open in another program"},
    {ERROR_FILE_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe, "Broken pipe"},
    {ERROR_NO_DATA, std::errc::broken_pipe, "Broken pipe"},
    {ERROR_PIPE_NOT_CONNECTED, std::errc::broken_pipe, "Broken pipe"},
    {ERROR_INVALID_HANDLE, std::errc::bad_file_descriptor, "Bad file descriptor"},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link, "Invalid cross-device link"},
    {ERROR_NOT_SUPPORTED, std::errc::operation_not_supported, "Operation not supported"},
    {ERROR_INVALID_FUNCTION, std::errc::operation_not_supported, "Operation not supported"},
    {ERROR_TOO_MANY_LINKS, std::errc::too_many_links, "Too many links"},
    // A name Windows cannot have (with * or ?, say) names no file.
    {ERROR_INVALID_NAME, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_BAD_PATHNAME, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument, "Invalid argument"},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long, "File name too long"},
    {ERROR_DIRECTORY, std::errc::not_a_directory, "Not a directory"},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty, "Directory not empty"},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system, "Read-only file system"},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open, "Too many open files"},
    {ERROR_READ_FAULT, std::errc::io_error, "Input/output error"},
    {ERROR_WRITE_FAULT, std::errc::io_error, "Input/output error"},
    {ERROR_GEN_FAILURE, std::errc::io_error, "Input/output error"},
    {ERROR_CRC, std::errc::io_error, "Input/output error"},
    {ERROR_IO_DEVICE, std::errc::io_error, "Input/output error"},
};

// Gives nullptr for a code without a row, which sends each caller to its own fallback. The table's
// codes are cast because std::error_code carries an int.
const KnownError* known(int code) {
  for (const KnownError& error : kKnownErrors) {
    if (static_cast<int>(error.code) == code) return &error;
  }
  return nullptr;
}

class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    if (const KnownError* error = known(code)) return error->text;
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // of the address. IGNORE_INSERTS leaves placeholders such as %1 as they stand, since no
    // arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? utf8FromWide(std::wstring_view(text, length)) : std::string();
    // The buffer is the caller's to free, and only after the conversion above has copied it.
    if (text != nullptr) ::LocalFree(text);
    // The system's texts end in a full stop and a line end; a message goes
    // on after them.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
      message.pop_back();
    }
    if (message.empty()) message = "Windows error " + std::to_string(code);
    return message;
  }

  // This is what lets error == std::errc::permission_denied hold for ERROR_ACCESS_DENIED. A code
  // without a row keeps this category, so it equals no std::errc.
  std::error_condition default_error_condition(int code) const noexcept override {
    if (const KnownError* error = known(code)) return std::make_error_condition(error->condition);
    return std::error_condition(code, *this);
  }
};

}  // namespace

const std::error_category& windowsCategory() {
  // Error categories compare by address, so every error_code must refer to this one object.
  static const WindowsCategory category;
  return category;
}

std::error_code windowsError(DWORD code) {
  return std::error_code(static_cast<int>(code), windowsCategory());
}

// Call it right after the call that failed: another system call in between may replace the
// thread's last error.
std::error_code lastWindowsError() { return windowsError(::GetLastError()); }

std::optional<std::wstring> wideFromUtf8(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text is answered here, as a success.
  if (text.empty()) return std::wstring();
  // The system's calls read a name up to its first NUL, so a name with one inside would reach
  // another file.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // The first call only measures, and MB_ERR_INVALID_CHARS makes it give 0 for malformed bytes. As
  // the size is passed, no terminator is counted.
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed conversion gives an empty string, which the caller cannot tell from empty input.
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::optional<std::wstring> systemPath(const std::string& name) {
  std::optional<std::wstring> wide = wideFromUtf8(name);
  if (!wide || name.empty()) return std::nullopt;
  constexpr std::size_t kShortEnough = 248;
  // A name of 247 UTF-16 units passes as it is and one of 248 goes on; a name that has the prefix
  // already must not get a second.
  if (wide->size() < kShortEnough || wide->starts_with(L"\\\\?\\")) return wide;
  // The prefix also switches off the resolving of relative names, "." and "..", and forward
  // slashes, so the full path must be worked out before it is added.
  const DWORD length = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(wide->c_str(), length, full.data(), nullptr);
  // The first call counts the terminating NUL and a successful second one does not, so written is
  // then below length. Otherwise the path outgrew the buffer, and the name is used as given.
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  // \\server\share\... becomes \\?\UNC\server\share\...
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  // C:\data\a.lib becomes \\?\C:\data\a.lib.
  return L"\\\\?\\" + full;
}

}  // namespace railfix
