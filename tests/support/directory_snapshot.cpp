/*
 * Walks a directory tree and describes each entry in one line of text, keyed by its path relative
 * to the root, so that two states of the tree compare with a plain ==.
 */
#include "support/directory_snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/run_program.h"

namespace railfix::testing {

namespace fs = std::filesystem;

namespace {

// Four digits from the twelve POSIX bits, three at a time from the top: rw-r--r-- gives 0644.
std::string octal(fs::perms permissions) {
  const auto bits = static_cast<unsigned>(permissions) & 07777u;
  std::string text;
  for (int shift = 9; shift >= 0; shift -= 3) text += static_cast<char>('0' + ((bits >> shift) & 7u));
  return text;
}

}  // namespace

std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    // Links are tested first because is_directory and status follow them: a link to a directory
    // would be recorded as a directory, and a dangling one would make readFile throw.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "directory " + octal(entry.status().permissions());
    } else {
      entries[name] = "file " + octal(entry.status().permissions()) + ": " + readFile(entry.path().string());
    }
  }
  return entries;
}

std::map<std::string, std::string> ownersAndInodes(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    // An entry that lstat cannot examine, such as one removed since it was listed, is left out.
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    entries[entry.path().lexically_relative(root).string()] = std::to_string(info.st_uid) + ":" +
                                                              std::to_string(info.st_gid) + " inode " +
                                                              std::to_string(info.st_ino);
  }
  return entries;
}

}  // namespace railfix::testing
