#pragma once
// The one answer to what a netlist is and what each mode does with it,
// given once for a netlist's bytes and used by every front end: the batch
// modes (--check, --diff, --in-place, --output-dir, --restore) and the web
// page. It says
// - the kind the netlist is converted as, and why (netlist_kind.h);
// - its class: how far it is converted already, from its statements, or
//   known outright as the conversion of its backup, byte for byte;
// - the outcome for the mode asked about, a refusal with its reason among
//   them;
// - the diagnostics, with the lines of the file as it is after the mode
//   (of the conversion where one is written, of the file elsewhere);
// and verdict_words.h gives the words of its report line in each tense.
//
// The netlist is read through NetlistInput as often as the answer needs:
// the conversion as the first kind, the other kind only where the content
// says it, the two compared only where the name and the content disagree,
// the backup's conversion compared with the file as it streams. What only a
// file system knows (whether the backup name is taken, the hard links) the
// caller puts in the request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "findings/netlist_kind.h"
#include "verdict/file_result.h"
#include "verdict/netlist_input.h"

namespace railfix {

// Which mode the verdict is for: the outcome, the sense of the diagnostics'
// lines and the tense of the words follow from it.
enum class VerdictMode {
  Check,      // --check, and the page's files: what --in-place would do
  Diff,       // --diff: as --check
  InPlace,    // --in-place: what is done
  OutputDir,  // --output-dir: what is written under the directory
  Restore,    // --restore: the words only
};

// The backup of FILE is FILE followed by a suffix, this one unless the
// user names another.
inline constexpr std::string_view kDefaultBackupSuffix = ".bak";

struct VerdictRequest {
  std::string name;  // for what its suffix says
  VerdictMode mode = VerdictMode::Check;
  // -l or --circuit, and which of them, for the words.
  std::optional<NetlistKind> forcedKind;
  std::string forcedBy;
  bool force = false;  // --force
  std::string backupName;
  BackupName backup = BackupName::Free;
  std::uint64_t links = 1;  // the file's hard links
};

// The kind a file is converted as first, so that the conversion's survey
// can tell whether it stands: the forced one, else the one its name says
// (.inc and .sub as libraries).
NetlistKind firstKind(std::string_view name, std::optional<NetlistKind> forced);

// What converting in place does to a file of this class, its backup name
// taken or free.
FileOutcome outcomeOfClass(FileClass fileClass, bool force, bool backupTaken);

// The verdict. Where the outcome is Converted, the last conversion of the
// file it asked input for is the one to keep, as the kind it gives.
FileResult decideVerdict(NetlistInput& input, const VerdictRequest& request);

// Whether the file is its backup's conversion, as kind, byte for byte: the
// backup converted and compared with the file as it streams, stopped at the
// first difference. Of a match, the verdict of a converted file.
std::optional<FileResult> knownFromBackup(NetlistInput& input, const VerdictRequest& request);

// A result of outcome, its detail the reason or name the words give it.
FileResult resultOf(FileOutcome outcome, std::string detail);

// Adds a note to what the report says of a file, said after what was done.
void addNote(FileResult& result, const std::string& note);

// Whether the mode gives a file's conversion to take (the page's download).
bool offersConversion(const FileResult& result);

}  // namespace railfix
