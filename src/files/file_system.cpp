#include "files/file_system.h"

namespace railfix {

// directoryPrefix is the platform's (posix_file_system.cpp,
// windows_file_system.cpp): Windows takes either slash, and a drive letter.

std::string directoryOf(const std::string& name) {
  const std::string prefix = directoryPrefix(name);
  return prefix.empty() ? std::string(".") : prefix;
}

std::string lastComponent(const std::string& name) { return name.substr(directoryPrefix(name).size()); }

}  // namespace railfix
