#include "files/file_system.h"

namespace railfix {

// directoryPrefix is the platform's (file_system_posix.cpp,
// file_system_windows.cpp): Windows takes either slash, and a drive letter.

std::string directoryOf(const std::string& name) {
  const std::string prefix = directoryPrefix(name);
  return prefix.empty() ? std::string(".") : prefix;
}

std::string lastComponent(const std::string& name) { return name.substr(directoryPrefix(name).size()); }

}  // namespace railfix
