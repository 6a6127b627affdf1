/*
 * Words what the interactive mode tells its user once a conversion in place has failed or
 * succeeded. The functions only write text; what they say comes from the conversion, the failure
 * and the diagnostics handed in. On a failure the step picks the message, and the placement then
 * picks a closing line on which name holds which bytes. That placement is read at the moment of
 * the report, so a caller that discards the conversion does so first. After a success the marker
 * summary comes before the warnings about the netlist.
 */
#include "modes/interactive/interactive_report.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "modes/quoted.h"

namespace railfix {

// The line is printed as given, with no case for "none found": runInteractive calls this only for
// a line above 0. It is a line of the input, while the lists below give lines of the output.
void writePowerNodeWarning(std::ostream& diag, long line) {
  diag << "\nWarning: this netlist already names digital power nodes ($G_DPWR, $G_DGND,\n"
          "or DPWR and DGND pins), first in the statement on line "
       << line
       << ".\n"
          "If it has been converted before, converting it again adds them twice.\n";
}

// The heading gives the log's full count, the list only the entries the log hands out, so the two
// can differ.
void writeMarkerSummary(std::ostream& diag, const MarkerLog& log, const std::string& fileName) {
  const long count = log.count();
  if (count == 0) return;
  diag << "\n"
       << count << (count == 1 ? " marker of unexpected syntax was" : " markers of unexpected syntax were")
       << " written into \"" << fileName << "\".\nLook at " << (count == 1 ? "its line" : "these lines")
       << " before simulating:\n";
  const std::size_t listed = std::min(log.first().size(), MarkerLog::kKept);
  for (std::size_t i = 0; i < listed; ++i)
    diag << "  line " << log.first()[i].outputLine << ": " << log.first()[i].marker << "\n";
  // With 25 markers of which 20 are listed, the last line reads "and 5 more"; with all of them
  // listed it is left out.
  const long unlisted = count - static_cast<long>(listed);
  if (unlisted > 0) diag << "  and " << unlisted << " more\n";
}

namespace {

// The opening shared by the steps that fail over the backup; the caller adds the line with the
// exact reason.
void writeCreateBackupError(std::ostream& diag, const std::string& backupName) {
  diag << "\nError: Unable to create backup file " << doubleQuoted(backupName) << "\n"
       << "       Check for invalid filename.\n";
}

// Lists each entry found, without the cut at kKept that the marker and comment lists have. The
// verb follows the number: one subcircuit "takes", several "take".
void writeInterfaceSubcircuits(std::ostream& diag, const std::vector<InterfaceSubcircuit>& found,
                               const std::string& fileName) {
  if (found.empty()) return;
  diag << "\n"
       << (found.size() == 1 ? "This interface subcircuit" : "These interface subcircuits") << " in \""
       << fileName << "\" take" << (found.size() == 1 ? "s" : "")
       << " new parameters since release\n"
          "4.05 that this program does not add. Add them by hand, as BRIDGES.LIB shows:\n";
  for (const InterfaceSubcircuit& subcircuit : found) {
    diag << "  line " << subcircuit.outputLine << ": " << subcircuit.name;
    if (subcircuit.sign == InterfaceSubcircuit::Sign::Device)
      diag << " (holds digital input or output devices)";
    diag << "\n";
  }
}

// Works as writeMarkerSummary does: the count covers all the warnings, the list at most kKept of
// them, and the rest is given as a number.
void writeCommentWarnings(std::ostream& diag, const FileDiagnostics& diagnostics,
                          const std::string& fileName) {
  const long count = diagnostics.commentWarningCount();
  if (count == 0) return;
  diag << "\n"
       << (count == 1 ? "On this line" : "On these lines") << " of \"" << fileName
       << "\", converted text stands behind a comment\n"
          "where the simulator ignores it. Move each comment to the end of its line:\n";
  const std::size_t listed = std::min(diagnostics.commentWarnings().size(), MarkerLog::kKept);
  for (std::size_t i = 0; i < listed; ++i)
    diag << "  line " << diagnostics.commentWarnings()[i].outputLine << "\n";
  const long unlisted = count - static_cast<long>(listed);
  if (unlisted > 0) diag << "  and " << unlisted << " more\n";
}

}  // namespace

void writeWhereTheFilesAre(std::ostream& diag, const InPlaceConversion& conversion) {
  const std::string file = doubleQuoted(conversion.fileName());
  const std::string backup = doubleQuoted(conversion.backupName());
  const std::string temporary = doubleQuoted(conversion.temporaryName());
  // There is no default, so a compiler that warns of unhandled enumerators points here when a
  // placement is added.
  switch (conversion.placement()) {
    case Placement::Unchanged:
      diag << "railfix: " << file << " is unchanged; no backup was made\n";
      break;
    case Placement::BackupBeside:
      diag << "railfix: " << file << " is unchanged, " << backup
           << " holds a copy of it, and the converted netlist is in " << temporary << "\n";
      break;
    // The one state in which the file's name is empty: the file was moved to the backup name and
    // nothing has taken its place. The message names realName(), where the others name fileName().
    case Placement::FileUnderBackup:
      diag << "railfix: " << doubleQuoted(conversion.realName()) << " is missing: its old content is in "
           << backup << " and the converted netlist in " << temporary << "\n";
      break;
    // This function is called on failures only, so here the names are swapped already and a later
    // step failed, such as the sync of the directory.
    case Placement::Converted:
      diag << "railfix: the converted netlist is in " << file << " and the old one in " << backup
           << ", but the change may not survive a power cut\n";
      break;
  }
}

// What failure.name and failure.target hold depends on the step: a file, a directory, the two ends
// of a link or rename, or a limit in bytes. A case that ends in break goes on to the closing line
// about the files.
void writeInPlaceFailure(std::ostream& diag, const InPlaceConversion& conversion,
                         const InPlaceFailure& failure) {
  const std::string reason = failure.error.message();
  const std::string name = doubleQuoted(failure.name);
  const std::string target = doubleQuoted(failure.target);
  switch (failure.step) {
    // Before the conversion: nothing has been done yet.
    case InPlaceStep::OpenFile:
      diag << "\nError: Unable to open input file " << doubleQuoted(conversion.fileName()) << "\n"
           << "railfix: cannot open " << name << " for reading: " << reason << "\n";
      break;
    case InPlaceStep::CreateTemporary:
      diag << "\nError: Unable to open output file " << doubleQuoted(conversion.fileName()) << "\n"
           << "railfix: cannot create a temporary file in the directory " << name << ": " << reason << "\n";
      break;
    // A write that the system put off can fail as late as the sync or the close, so both are told
    // as errors of the output.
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
    // No word about the backup here: replaceFile runs only after placeBackup has succeeded. The
    // closing line tells whether the old content is still under the file's name.
    case InPlaceStep::ReplaceFile:
      diag << "railfix: cannot rename " << name << " to " << target << ": " << reason << "\n";
      break;
    case InPlaceStep::SyncBackupDirectory:
    case InPlaceStep::SyncFileDirectory:
      diag << "railfix: cannot sync the directory " << name << ": " << reason << "\n";
      break;
    case InPlaceStep::ChangedMeanwhile:
    case InPlaceStep::DirectoryReplaced:  // a walk's alone: the dialogue works by names
      diag << "railfix: " << doubleQuoted(conversion.fileName())
           << " changed while it was converted; the conversion is thrown away and the file is unchanged by "
              "railfix; no backup was made\n";
      // Returns past the closing line, since the message has said already that the file is
      // unchanged and no backup was made.
      return;
    case InPlaceStep::NameTooLong:
      writeCreateBackupError(diag, conversion.backupName());
      // For this step target is the limit as text, so it is printed bare and not through the
      // quoted copy made above.
      diag << "railfix: the name " << name << " is longer than its directory takes (" << failure.target
           << " bytes)\n";
      break;
    case InPlaceStep::StickyDirectory:
      diag << "railfix: " << doubleQuoted(conversion.fileName()) << " cannot be replaced: the directory "
           << name << " is sticky, and neither it nor the file belongs to this user\n";
      break;
    case InPlaceStep::OpenElsewhere:
      diag << "railfix: " << doubleQuoted(conversion.fileName())
           << " is open in another program, which keeps it from being replaced; close it there and try "
              "again\n";
      break;
  }
  writeWhereTheFilesAre(diag, conversion);
}

// Called after the names are swapped, when the original is under the backup's name; that is why
// the advice is to mend the original and convert again. The checks do not exclude one another, so
// one file can get several warnings.
void writeConversionWarnings(std::ostream& diag, const FileDiagnostics& diagnostics,
                             const std::string& fileName, bool libraryMode) {
  writeInterfaceSubcircuits(diag, diagnostics.interfaceSubcircuits(), fileName);
  // The answer to the library question against what the netlist holds,
  // where the two conversions can differ at all.
  const KindDecision content = decideKind("", diagnostics.kindSurvey(), std::nullopt, "", std::nullopt);
  // An empty answer to the library question leaves libraryMode false, hence Circuit; if the
  // content then decides for Library, the warning below appears. A decision on any basis other
  // than the content is not held against the answer.
  const NetlistKind answered = libraryMode ? NetlistKind::Library : NetlistKind::Circuit;
  if (content.basis == KindDecision::Basis::Content && content.kind != answered) {
    diag << "\nWarning: this file was converted as " << kindName(answered) << ", but it reads as "
         << kindName(content.kind) << ":\n"
         << content.reason << ".\n"
         << "If it is " << kindName(content.kind) << ", put the original back from the backup and convert\n"
         << "it again with the other answer to the library question.\n";
  }
  writeCommentWarnings(diag, diagnostics, fileName);
  // The first line is copied as the title whatever it holds, so a statement there is lost to the
  // conversion. A title line put above it moves it to the second line.
  switch (diagnostics.firstLine()) {
    case FileDiagnostics::FirstLine::Title:
      break;
    case FileDiagnostics::FirstLine::Subcircuit:
      diag << "\nWarning: the first line of this library is a .SUBCKT statement. It was copied\n"
              "as the title line and not converted, so the primitives of that subcircuit got\n"
              "the global power nodes. Put a title line above it in the original and convert\n"
              "that again.\n";
      break;
    case FileDiagnostics::FirstLine::Model:
      diag << "\nWarning: the first line of this library is a .MODEL statement. It was copied\n"
              "as the title line and not converted. Put a title line above it in the original\n"
              "and convert that again.\n";
      break;
  }
  // Without a line feed the whole file is a single line, and so all of it is title. This is tested
  // apart from the switch, whatever that line begins with.
  if (diagnostics.oldMacLineEnds()) {
    diag << "\nWarning: this file has carriage returns but no line feeds (old Macintosh line\n"
            "ends). It was read as one title line, and nothing was converted. Change its\n"
            "line ends to line feeds in the original and convert that again.\n";
  }
}

}  // namespace railfix
