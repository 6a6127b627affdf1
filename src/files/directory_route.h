#pragma once
// The way to a directory found in a walk, so that the work on its files can
// reach it again, and only it: the argument as the user named it (its
// symbolic links followed, as a name given is), then each directory below
// it through the one above, never through a symbolic link; at the end, the
// directory must be the one the walk found (its identity). A tree changed
// meanwhile (a directory renamed, or swapped for a link to somewhere else)
// then fails the files in it, and nothing outside the argument is reached.
//
// Any depth: no name is longer than one entry of a directory.

#include <string>
#include <system_error>
#include <vector>

#include "files/file_system.h"
#include "files/result.h"

namespace railfix {

struct DirectoryRoute {
  std::string root;                // the argument, as named
  FileIdentity rootIdentity;       // of the argument when the walk began
  std::vector<std::string> below;  // the directories below it, one entry each
  FileIdentity identity;           // of the directory at the end
};

// Opens the directory at the end of the route; the caller closes it.
Result<DirectoryHandle> openRoute(FileSystem& fs, const DirectoryRoute& route);

// The reason a route no longer reaches its directory.
std::error_code directoryReplacedError();

}  // namespace railfix
