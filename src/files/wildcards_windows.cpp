// Wildcards on Windows, where cmd.exe and PowerShell hand them to the
// program: * and ? in the last component of a word match the names of the
// files in its directory (FindFirstFileExW), as a POSIX shell would match
// them. Names that begin with a dot are matched only by a pattern that
// does, as there.

#include <algorithm>

#include "files/file_system.h"
#include "files/wildcards.h"
#include "files/windows_support.h"

namespace railfix {

namespace {

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the UTF-8 character at name[i], so that ? takes one
// character, not one byte.
std::size_t characterLength(const std::string& name, std::size_t i) {
  std::size_t n = 1;
  while (i + n < name.size() && (static_cast<unsigned char>(name[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Whether the long name matches the pattern, letters in either case as the
// file system takes them. FindFirstFileExW also matches the short 8.3 names
// ("*.cir" would find "model.cirx" by MODEL~1.CIR): this keeps the names a
// user sees.
bool matchesPattern(const std::string& name, std::size_t n, const std::string& pattern, std::size_t p) {
  while (p < pattern.size()) {
    if (pattern[p] == '*') {
      for (std::size_t at = n; at <= name.size(); ++at) {
        if (matchesPattern(name, at, pattern, p + 1)) return true;
      }
      return false;
    }
    if (n >= name.size()) return false;
    if (pattern[p] == '?') {
      n += characterLength(name, n);
    } else {
      if (folded(pattern[p]) != folded(name[n])) return false;
      ++n;
    }
    ++p;
  }
  return n == name.size();
}

}  // namespace

bool expandWildcards(const std::string& word, std::vector<std::string>& names) {
  const std::string directory = directoryPrefix(word);
  const std::string pattern = word.substr(directory.size());
  if (pattern.find_first_of("*?") == std::string::npos) return false;
  const std::optional<std::wstring> path = systemPath(word);
  if (!path) return false;

  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(path->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  std::vector<std::string> matches;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::string name = utf8FromWide(found.cFileName);
    if (name.starts_with('.') && !pattern.starts_with('.')) continue;
    if (!matchesPattern(name, 0, pattern, 0)) continue;
    matches.push_back(directory + name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  if (matches.empty()) return false;
  // The order of the directory differs between file systems (NTFS sorts,
  // FAT does not): the order of the bytes is the same everywhere.
  std::sort(matches.begin(), matches.end());
  names.insert(names.end(), matches.begin(), matches.end());
  return true;
}

}  // namespace railfix
