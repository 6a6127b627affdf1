#pragma once
// The walk of a directory argument: every file below it that the selection
// takes (file_selection.h), in the order of their paths, so that a report
// reads the same on every run and every system. The walk goes from each
// directory to the next through the one above, by handle, and follows no
// symbolic link: a link it meets, to a directory or to a file, is named
// once and left alone. A directory that cannot be read is named with the
// reason. Each file carries the route to its directory (directory_route.h),
// which the work on it takes again, and what its name was when the walk
// met it. Any depth: no name handed to the system is longer than one entry.

#include <memory>
#include <string>
#include <vector>

#include "files/directory_route.h"
#include "files/file_system.h"
#include "verdict/file_selection.h"

namespace railfix {

struct WalkedName {
  enum class Kind { File, LinkedDirectory, LinkedFile, Unreadable };
  std::string name;   // the argument, "/" and the path below it
  std::string below;  // the path below the argument
  Kind kind = Kind::File;
  std::string reason;  // of Unreadable: why
  // Of a File: its directory's route, and what the name was (not followed).
  std::shared_ptr<const DirectoryRoute> route;
  FileStatus status;
};

// removedTemporaries, when given: a conversion's temporary file that an
// interrupted run left (".NAME.railfix-XXXXXX" beside NAME, one link, its
// lock free: no live run holds it, in_place_conversion.h) is removed as
// the walk meets it, and named there.
std::vector<WalkedName> walkDirectory(FileSystem& fs, const std::string& root, const FileSelection& selection,
                                      std::vector<std::string>* removedTemporaries = nullptr);

}  // namespace railfix
