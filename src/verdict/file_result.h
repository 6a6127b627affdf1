#pragma once
// What is found and done for one file: its class (how far it is converted
// already), the outcome, the reason, and the diagnostics that go with it.
// The verdict (verdict.h) fills it for every mode alike, the check mode's
// outcome being what the in-place mode would do; a batch run adds what
// happened on disk.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "findings/conversion_tally.h"
#include "findings/diagnostic_report.h"
#include "findings/netlist_kind.h"

namespace railfix {

enum class FileOutcome {
  Converted,         // the conversion is under the file's name, the old bytes under the backup
  SkippedConverted,  // converted already: left untouched
  Unchanged,         // nothing to write
  Refused,           // partly converted and no --force: left untouched
  KindRefused,       // its name says the other kind than its content: left untouched
  NotANetlist,       // a NUL byte near its start and no --force: left untouched
  SkippedBackup,     // its backup name exists: left untouched
  Failed,            // left untouched, for the reason given
  SameFile,          // another name of a file named earlier, which stands for it
  WouldFail,         // checked: converting it in place would fail, for the reason given
  NotFollowed,       // a symbolic link met in a walk: not followed (detail: what a file link is)
  Restored,          // --restore: its backup is back under its name
  RestoreRefused,    // --restore: no backup, or edited since its conversion: left as it is
  WrittenOut,        // --output-dir: its conversion, or its bytes, written under the directory
  OutputRefused,     // --output-dir: its output name is taken, or another file's
};

// How many outcomes there are, for a count of each.
inline constexpr std::size_t kFileOutcomes = static_cast<std::size_t>(FileOutcome::OutputRefused) + 1;

// What stands under a file's backup name.
enum class BackupName {
  Free,
  Taken,      // by another file, or anything else: a backup to keep
  IsTheFile,  // a second name of the file itself, the trace of a run killed between link and rename
};

struct FileResult {
  FileOutcome outcome = FileOutcome::Failed;
  std::optional<FileClass> fileClass;  // unknown when the file could not be read through
  // The kind it was converted (or, checked, would be) as, and why; of
  // KindRefused, what its content says.
  std::optional<KindDecision> kind;
  // Failed: the reason. Refused: the first converted and unconverted
  // statements. KindRefused, NotANetlist: the reason. SkippedBackup: the backup's name. SameFile: the earlier
  // name. Restored: the backup's name. RestoreRefused: the reason.
  std::string detail;
  // Failed where a statement stops the conversion: the file's line it
  // begins on; 0 otherwise.
  long failureLine = 0;
  // Of a file read through: the whole-file warnings and the interface
  // subcircuits; of one converted (or, checked, that would be), its markers
  // and comment warnings too. Their lines are those of the file under its
  // name after the run: of the converted file when converted in place, of
  // the file as it stands otherwise and when checked.
  std::vector<DiagnosticLine> diagnostics;
  // Of a file converted in place while its swap waits: the diagnostics for
  // the file left as it stands, should the swap fail.
  std::vector<DiagnosticLine> diagnosticsIfUntouched;
  // Interface subcircuits, whatever the outcome: they need finishing by hand.
  std::size_t interfaceSubcircuits = 0;
  // Checked, of a file left as it is: the markers of unexpected syntax that
  // stand in it, from a conversion before; each needs mending by hand.
  long markersInFile = 0;
  // Of a file converted (or, checked, that would be): what else the user
  // must know of its names, said after what was done.
  std::string note;
  // Failed for want of a free descriptor (too many files open): tried again
  // once the round's other files are done.
  bool outOfDescriptors = false;
  // Failed for want of memory: tried again in the single pass, which needs
  // the least.
  bool outOfMemory = false;
  // SameFile: the earlier name stood for it and was converted, and this
  // name, another hard link, keeps the old bytes; or the earlier was
  // refused, and so is this one.
  bool keepsOldBytes = false;
  bool refusedWithIt = false;
  // WrittenOut: the file's own bytes, since it needs no change.
  bool copiedOut = false;
  // Known as the conversion of its backup, byte for byte: the backup's name.
  std::string convertedFrom;
  // Of a file with nothing left to convert whose name says the other kind
  // than its content: that kind, said once on its line.
  std::optional<NetlistKind> namedOtherKind;
  // Of a partly converted file converted with --force: its statements that
  // were converted, and those that carried their power nodes and were kept.
  long statementsConverted = 0;
  long statementsKept = 0;
};

}  // namespace railfix
