#pragma once
// What the Windows implementation files share (file_system_windows.cpp,
// interrupt_cleanup_windows.cpp, wildcards_windows.cpp and the program's
// wmain): names turned between UTF-8, the encoding of every name inside
// railfix, and the UTF-16 of the system's calls; and the system's error
// codes as std::error_code.
//
// Only Windows builds include this header, and it includes <windows.h>.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace railfix {

// UTF-8 to UTF-16; nullopt for bytes that are no UTF-8 (or hold a NUL),
// which name no file.
std::optional<std::wstring> wideFromUtf8(std::string_view text);
// UTF-16 to UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

// The name as the system's wide calls take it: long names (from 248
// characters, where the old limit of 260 would cut them) made absolute and
// given the \\?\ prefix, which lifts the limit where the program's
// manifest (longPathAware) and the system's policy do not. nullopt for a
// name that is no UTF-8.
std::optional<std::wstring> systemPath(const std::string& name);

// A Windows error code (GetLastError) as an error_code of railfix's own
// category: the common codes compare equal to their std::errc and say what
// the same failure says on Linux ("No such file or directory"); the others
// say what FormatMessageW says.
std::error_code windowsError(DWORD code);
std::error_code lastWindowsError();
const std::error_category& windowsCategory();

// The code railfix gives a file open in another program that did not allow
// others to delete or rename it (ERROR_SHARING_VIOLATION and its kin).
inline bool isSharingViolation(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE;
}

}  // namespace railfix
