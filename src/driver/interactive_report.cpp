/*
 * Words the console reports of a conversion: the warning about power nodes already present, the
 * summary of markers, and the account of an in-place conversion that failed. For a failure,
 * writeInPlaceFailure first tells which step failed and why, then lets writeUnchanged tell where
 * the old and the converted content now are. That second part goes by conversion.placement(), not
 * by the failed step. The two steps that come before the conversion return without it.
 */
#include "driver/interactive_report.h"

#include <cstring>

namespace railfix {

void writePowerNodeWarning(std::ostream& diag, long line) {
  diag << "\nWarning: this netlist already names digital power nodes ($G_DPWR, $G_DGND,\n"
          "or DPWR and DGND pins), first in the statement on line "
       << line
       << ".\n"
          "If it has been converted before, converting it again adds them twice.\n";
}

void writeMarkerSummary(std::ostream& diag, const MarkerLog& log, const std::string& fileName) {
  const long count = log.count();
  if (count == 0) return;
  diag << "\n"
       << count << (count == 1 ? " marker of unexpected syntax was" : " markers of unexpected syntax were")
       << " written into \"" << fileName << "\".\nLook at " << (count == 1 ? "its line" : "these lines")
       << " before simulating:\n";
  for (const MarkerLog::Entry& entry : log.first())
    diag << "  line " << entry.line << ": " << entry.marker << "\n";
  // Markers counted but not kept in first() are told only as a number: a count of 12 with 10
  // entries listed gives "and 2 more".
  const long unlisted = count - static_cast<long>(log.first().size());
  if (unlisted > 0) diag << "  and " << unlisted << " more\n";
}

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

void writeCreateBackupError(std::ostream& diag, const std::string& backupName) {
  diag << "\nError: Unable to create backup file " << quoted(backupName) << "\n"
       << "       Check for invalid filename.\n";
}

}  // namespace

void writeUnchanged(std::ostream& diag, const InPlaceConversion& conversion) {
  const std::string file = quoted(conversion.fileName());
  const std::string backup = quoted(conversion.backupName());
  const std::string temporary = quoted(conversion.temporaryName());
  switch (conversion.placement()) {
    case Placement::Unchanged:
      diag << "railfix: " << file << " is unchanged; no backup was made\n";
      break;
    case Placement::BackupBeside:
      diag << "railfix: " << file << " is unchanged, " << backup
           << " holds a copy of it, and the converted netlist is in " << temporary << "\n";
      break;
    // No file stands under the real name in this state, so the message gives both places the user
    // can recover from: the backup and the temporary.
    case Placement::FileUnderBackup:
      diag << "railfix: " << quoted(conversion.realName()) << " is missing: its old content is in " << backup
           << " and the converted netlist in " << temporary << "\n";
      break;
    // Both files already have their final names here; what remains in doubt is only whether the
    // renames have reached the disk.
    case Placement::Converted:
      diag << "railfix: the converted netlist is in " << file << " and the old one in " << backup
           << ", but the change may not survive a power cut\n";
      break;
  }
}

void writeInPlaceFailure(std::ostream& diag, const InPlaceConversion& conversion,
                         const InPlaceFailure& failure) {
  // Copied into a string because a later strerror call may overwrite the buffer it returns.
  const std::string reason = std::strerror(failure.error);
  const std::string name = quoted(failure.name);
  const std::string target = quoted(failure.target);
  switch (failure.step) {
    // Before the conversion: nothing has been done yet.
    case InPlaceStep::OpenFile:
      diag << "\nError: Unable to open input file " << quoted(conversion.fileName()) << "\n"
           << "railfix: cannot open " << name << " for reading: " << reason << "\n";
      // Returns rather than breaks, so writeUnchanged does not go on to speak of backups and a
      // converted netlist.
      return;
    case InPlaceStep::CreateTemporary:
      diag << "\nError: Unable to open output file " << quoted(conversion.fileName()) << "\n"
           << "railfix: cannot create a temporary file in the directory " << name << ": " << reason << "\n";
      return;
    case InPlaceStep::SyncTemporary:
    case InPlaceStep::CloseTemporary:
      diag << "railfix: error writing the output: " << reason << "\n";
      break;
    case InPlaceStep::LinkBackup:
      writeCreateBackupError(diag, conversion.backupName());
      diag << "railfix: cannot link " << name << " to " << target << ": " << reason << "\n";
      break;
    case InPlaceStep::RenameBackup:
    case InPlaceStep::MoveFileToBackup:
      writeCreateBackupError(diag, conversion.backupName());
      diag << "railfix: cannot rename " << name << " to " << target << ": " << reason << "\n";
      break;
    // Has no "Unable to create backup file" line, unlike the link and rename steps above, since
    // the backup is not what failed.
    case InPlaceStep::ReplaceFile:
      diag << "railfix: cannot rename " << name << " to " << target << ": " << reason << "\n";
      break;
    case InPlaceStep::SyncBackupDirectory:
    case InPlaceStep::SyncFileDirectory:
      diag << "railfix: cannot sync the directory " << name << ": " << reason << "\n";
      break;
  }
  // Each step that breaks out of the switch ends here, so its message is followed by the state of
  // the files.
  writeUnchanged(diag, conversion);
}

}  // namespace railfix
