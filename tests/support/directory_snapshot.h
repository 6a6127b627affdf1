#pragma once
// What a directory holds, for tests that must show a run touched nothing or
// exactly what it should: every entry under it by its relative name, with
// its kind, its permission bits and, for files and links, its bytes or
// target. Two equal snapshots mean nothing was renamed, removed, written or
// re-permitted.

#include <map>
#include <string>

namespace railfix::testing {

std::map<std::string, std::string> snapshot(const std::string& root);

// Who owns each entry under root and which inode it is (the entry itself,
// never a link's target), so that a test sees a file given to another user
// or replaced by a rename, whatever its bytes.
std::map<std::string, std::string> ownersAndInodes(const std::string& root);

}  // namespace railfix::testing
