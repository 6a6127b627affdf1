#pragma once
// The command line of the two batch modes, read the GNU way (the rules of
// getopt_long): options may stand anywhere before "--", long options may be
// shortened to any unambiguous prefix and take their argument after "=" or
// as the next word, short options may be grouped, "--" ends the options, and
// every other word is a file. "/" is never a switch here, so absolute paths
// are files like any other. A file word before "--" may stand for several
// names: "@LIST" for the names in LIST, and on Windows a wildcard pattern for
// the files it matches (file_operands.h).
//
// A command line is read this way only when a word before any "--" is
// exactly "--in-place", "--check" or "--diff"; every other command line is the classic
// one (cli/options.h), read exactly as it always was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_engine.h"
#include "files/file_system.h"
#include "files/result.h"
#include "findings/netlist_kind.h"
#include "verdict/verdict.h"

namespace railfix {

enum class BatchMode {
  InPlace,  // convert each file in place, keeping its old bytes under a backup name
  Check,    // write no file; say what InPlace would do
  Diff,     // write no file; show what InPlace would write, as a unified diff
  Restore,  // put back the backups of files that hold their conversion still
};

// When --diff colours its output: on a terminal only, always, never.
enum class DiffColor { Auto, Always, Never };

struct BatchOptions {
  // The kind -l or --circuit forces on every file, if either does; and the
  // option that did, for the report.
  std::optional<NetlistKind> forcedKind() const;
  std::string_view forcedBy() const { return library ? "-l" : circuit ? "--circuit" : ""; }

  BatchMode mode = BatchMode::InPlace;
  bool library = false;                      // -l, --library: every file is a library
  bool circuit = false;                      // --circuit: every file is a circuit
  std::string suffix{kDefaultBackupSuffix};  // the backup of FILE is FILE followed by this
  DiffColor color = DiffColor::Auto;         // --color=WHEN
  // --include=GLOB and --exclude=GLOB, in order: which files a walk of a
  // directory takes (file_selection.h).
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  // --output-dir=DIR (with --in-place): write the conversions under DIR.
  std::string outputDir;
  bool quiet = false;  // --quiet: only the lines that need a person, and the closing count
  bool force = false;  // convert partly converted files too
  unsigned jobs = 0;   // files (and pieces) in work at once; 0: the number of CPUs
  // For tests only, not in the manual (---piece-size=N, ---parallel-above=N,
  // as on the classic command line): where a large file is cut.
  std::size_t pieceSize = ConversionSettings::kDefaultPieceSize;
  std::size_t parallelAbove = ConversionSettings::kDefaultParallelAbove;
  std::vector<std::string> files;
};

// What the command line asks for.
struct BatchCommand {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  BatchOptions options;
};

// A command line that is wrong: what standard error is to say, whole lines.
struct UsageError {
  std::string text;
};

// Whether words (the program's name first) are a batch command line.
bool isBatchCommandLine(const std::vector<std::string>& words);

// Reads a batch command line. A usage error is in the GNU wording and
// followed by the line that points at --help; so is a list of names that
// cannot be read, without that line.
Result<BatchCommand, UsageError> parseBatchCommandLine(const std::vector<std::string>& words,
                                                       FileSystem& fs = systemFileSystem());

// The line written after every usage error of the batch modes.
extern const char* const kTryHelp;

}  // namespace railfix
