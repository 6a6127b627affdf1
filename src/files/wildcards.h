#pragma once
// Wildcards in the names of a command line. A POSIX shell expands them before
// the program starts, so there a word is always a name; cmd.exe and
// PowerShell hand them to the program, so on Windows railfix expands them
// itself, as the shells of POSIX would: * and ? in the last component of a
// word match the names of the files (not directories) in its directory, in
// the order of their bytes.

#include <string>
#include <vector>

namespace railfix {

// Adds the names word matches to names and returns true; returns false, with
// names untouched, when word is no pattern on this system or matches no file
// (it is then taken as a name, and its file is reported missing).
bool expandWildcards(const std::string& word, std::vector<std::string>& names);

}  // namespace railfix
