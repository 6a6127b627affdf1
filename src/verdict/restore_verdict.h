#pragma once
// What --restore does with a file whose backup stands beside it: the
// backup goes back under the file's name only where the file is, byte for
// byte, its backup's conversion (as the kind forced, else as either kind,
// the one its name says first), so that nothing edited since is lost; and
// only where no other hard link would keep the conversion, unless --force.
// The comparison is the caller's, which has the two files open; the rule
// and its words are here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "findings/netlist_kind.h"
#include "verdict/file_result.h"

namespace railfix {

// Said of a file and its backup left alone once both were open.
inline constexpr std::string_view kBothLeftAsTheyAre = "; both are left as they are";

// The backup converted as one kind, compared with the file as it streams.
struct BackupComparison {
  bool same = false;
  long line = 0;                       // of the first difference
  std::uint64_t offset = 0;            // of the first difference
  std::optional<std::string> failure;  // the backup or the file could not be read through
  long unterminatedLine = 0;           // the backup's conversion ends at an unclosed expression
  bool outOfMemory = false;            // the pieces of a large backup found too little memory
};

class BackupComparisonInput {
 public:
  virtual ~BackupComparisonInput() = default;
  virtual BackupComparison compareAs(NetlistKind kind) = 0;
};

struct RestoreRequest {
  std::string name;
  std::string backupName;
  std::optional<NetlistKind> forcedKind;  // -l or --circuit
  bool force = false;
  std::uint64_t links = 1;  // the file's hard links
};

// Restored (the caller then puts the backup back), RestoreRefused or Failed,
// with the reason or the notes the report gives.
FileResult restoreVerdict(BackupComparisonInput& input, const RestoreRequest& request);

}  // namespace railfix
