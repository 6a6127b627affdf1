#include "files/file_system.h"

namespace railfix {

std::string directoryPrefix(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string directoryOf(const std::string& name) {
  const std::string prefix = directoryPrefix(name);
  return prefix.empty() ? std::string(".") : prefix;
}

std::string lastComponent(const std::string& name) { return name.substr(directoryPrefix(name).size()); }

}  // namespace railfix
