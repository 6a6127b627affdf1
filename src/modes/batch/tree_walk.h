#pragma once
// The walk of a directory argument: every file below it that the selection
// takes (file_selection.h), in the order of their paths, so that a report
// reads the same on every run and every system. Symbolic links to
// directories are not followed, and are named once each; a directory that
// cannot be read is named with the reason.

#include <string>
#include <vector>

#include "files/file_system.h"
#include "verdict/file_selection.h"

namespace railfix {

struct WalkedName {
  enum class Kind { File, LinkedDirectory, Unreadable };
  std::string name;   // the argument, "/" and the path below it
  std::string below;  // the path below the argument
  Kind kind = Kind::File;
  std::string reason;  // of Unreadable: why
};

std::vector<WalkedName> walkDirectory(FileSystem& fs, const std::string& root,
                                      const FileSelection& selection);

}  // namespace railfix
