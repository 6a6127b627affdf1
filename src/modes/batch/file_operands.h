#pragma once
// The FILE operands of the batch modes turned into the names of the files to
// work on. A word "@LIST" stands for the names in the file LIST, one a line,
// so that a list longer than a command line may hold (32,767 characters on
// Windows) still reaches railfix. On a system whose shell leaves wildcards to
// the program (Windows), a word with * or ? in its last component stands for
// the files it matches. Words after "--" are names as they stand.

#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/result.h"

namespace railfix {

// The names word stands for; the reason, as the message says it, when a list
// cannot be read.
Result<std::vector<std::string>, std::string> expandFileOperand(const std::string& word, FileSystem& fs);

// The names in the bytes of a list: one a line, with LF or CR LF line ends,
// empty lines left out; UTF-8 with or without a byte order mark, or UTF-16
// of either byte order with one (what Windows PowerShell 5 writes for
// "dir -Name > files.txt"). Refused, with the reason: UTF-16 without a mark
// (its NUL bytes give it away), and where names are Unicode (Windows) a
// line that is no UTF-8 (a code page's bytes), with its number.
Result<std::vector<std::string>, std::string> namesInList(std::string_view bytes);

}  // namespace railfix
