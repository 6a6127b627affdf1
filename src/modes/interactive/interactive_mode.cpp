#include "modes/interactive/interactive_mode.h"

#include <memory>

#include "files/file_streams.h"
#include "files/in_place_conversion.h"
#include "findings/file_diagnostics.h"
#include "findings/marker_log.h"
#include "modes/exit_status.h"
#include "modes/interactive/dialogue.h"
#include "modes/interactive/interactive_report.h"
#include "modes/quoted.h"
#include "modes/stream_conversion.h"

namespace railfix {

int runInteractive(std::istream& answers, std::ostream& diag, bool libraryGiven, FileSystem& fs,
                   InterruptCleanup* cleanup, ConversionSettings settings) {
  const DialogueResult dialogue = runDialogue(answers, diag, libraryGiven, fs);
  if (dialogue.end != DialogueEnd::Ready) return exitStatusOf(dialogue.end);

  InPlaceConversion conversion(fs, dialogue.fileName, dialogue.backupName,
                               dialogue.replaceBackup ? BackupMode::Replace : BackupMode::Create, cleanup);
  if (const InPlaceResult opened = conversion.open(); !opened) {
    writeInPlaceFailure(diag, conversion, opened.error());
    return kExitFailure;
  }
  // What can be known to fail before writing (a backup name too long, a
  // sticky directory) is told before converting, and nothing changes.
  if (const InPlaceResult foreseen =
          foreseeInPlace(fs, conversion.realName(), conversion.backupName(), conversion.original());
      !foreseen) {
    conversion.discard();
    writeInPlaceFailure(diag, conversion, foreseen.error());
    return kExitFailure;
  }
  if (dialogue.libraryMode) diag << kLibraryNote;

  settings.libraryMode = dialogue.libraryMode;
  auto diagnosticsOf = std::make_unique<FileDiagnostics>(MarkerLog::kKept);
  auto convert = [&] {
    FileSource source(fs, conversion.input());
    FileWriter writer(fs, conversion.output());
    return convertBytes(source, writer, settings, diagnosticsOf.get());
  };
  StreamResult result = convert();
  // The pieces take memory for each thread: without it, once more in the
  // single pass, which needs the least.
  if (result.outOfMemory && settings.jobs > 1) {
    conversion.discard();
    if (const InPlaceResult opened = conversion.open(); !opened) {
      writeInPlaceFailure(diag, conversion, opened.error());
      return kExitFailure;
    }
    settings.jobs = 1;
    diagnosticsOf = std::make_unique<FileDiagnostics>(MarkerLog::kKept);
    result = convert();
  }
  const FileDiagnostics& diagnostics = *diagnosticsOf;
  // A statement that carries already the power nodes the conversion gives
  // it, as the batch modes decide it (converted_statement.h): converted
  // before, the file gets them a second time. Told before any word on how
  // the conversion ended.
  if (const long line = diagnostics.tally().firstConverted.inputLine; line > 0)
    writePowerNodeWarning(diag, line);
  if (result.outcome.unterminated && result.writeError == 0) {
    // The message stood at the end of the output, which is thrown away.
    diag << kUnterminatedMessage;
  }
  if (result.outOfMemory)
    diag << "railfix: not enough memory to convert " << doubleQuoted(dialogue.fileName) << "\n";
  if (result.outOfMemory || reportStreamResult(result, diag) != kExitSuccess) {
    conversion.discard();
    writeWhereTheFilesAre(diag, conversion);
    return kExitFailure;
  }

  if (const InPlaceResult finished = conversion.finishOutput(Durability::SyncEach); !finished) {
    writeInPlaceFailure(diag, conversion, finished.error());
    return kExitFailure;
  }
  // From the backup on, a signal waits until the names are swapped and the
  // user has been told where the files are: cut in between, it would leave
  // the file's name empty without a hard link.
  const InterruptCleanup::Hold hold;
  InPlaceResult swapped = conversion.placeBackup(Durability::SyncEach);
  if (swapped) swapped = conversion.replaceFile(Durability::SyncEach);
  if (!swapped) {
    writeInPlaceFailure(diag, conversion, swapped.error());
    return kExitFailure;
  }
  diag << kConversionComplete;
  writeMarkerSummary(diag, diagnostics.markers(), dialogue.fileName);
  writeConversionWarnings(diag, diagnostics, dialogue.fileName, dialogue.libraryMode);
  return kExitSuccess;
}

}  // namespace railfix
