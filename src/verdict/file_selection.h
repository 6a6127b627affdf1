#pragma once
// Which files a walk of a directory takes, by their names alone:
//
// - a file whose name ends in one of the netlist suffixes, compared without
//   regard to case: .cir .ckt .net (circuits), .lib (libraries), .inc and
//   .sub (files that circuits and libraries include), the suffixes Nodrel
//   and the simulators before it have used for netlists; or, when any
//   --include=GLOB is given, a file that one of them matches instead;
// - never a file or directory that an --exclude=GLOB matches, whose name
//   begins with "." (.git, .svn, and the .NAME.railfix-XXXXXX temporary
//   files), or whose name ends in the backup suffix (compared without
//   regard to case, so that a DOS-era NAME.BAK counts too).
//
// A glob is matched without regard to case against the path below the
// directory argument, with "/" between its parts: "*" matches any run of
// characters but "/", "**" any run at all, "?" one character but "/", and
// "[...]" one of a set ("[!...]" one not in it, "a-z" a range). A glob
// without "/" is matched against the name alone, wherever the file stands.
// A FILE named on the command line is always taken: this is only for walks.

#include <string>
#include <string_view>
#include <vector>

namespace railfix {

// The default suffixes, with their dots.
extern const std::vector<std::string_view> kNetlistSuffixes;

bool hasNetlistSuffix(std::string_view name);

// Whether glob matches text, as described above (text: a path with "/").
bool globMatches(std::string_view glob, std::string_view text);

class FileSelection {
 public:
  FileSelection(std::vector<std::string> includes, std::vector<std::string> excludes,
                std::string backupSuffix);

  // path: below the directory argument, with "/"; name: its last part.
  bool takesFile(std::string_view path) const;
  bool entersDirectory(std::string_view path) const;

 private:
  bool leftOut(std::string_view path) const;

  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
  std::string backupSuffix_;
};

}  // namespace railfix
