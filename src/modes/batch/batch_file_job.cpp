#include "modes/batch/batch_file_job.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/conversion_comparison.h"
#include "engine/conversion_observer.h"
#include "files/comparing_writer.h"
#include "files/file_streams.h"
#include "files/platform.h"
#include "findings/diagnostic_report.h"
#include "findings/file_diagnostics.h"
#include "findings/marker_scan.h"
#include "findings/not_a_netlist.h"
#include "modes/quoted.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// Files made durable together, with a sync of each file system per round
// (batch_run.cpp), where the platform can; each by itself elsewhere.
Durability batchDurability() { return syncsWholeFileSystems() ? Durability::Deferred : Durability::SyncEach; }

// One conversion of the file: what it says about the file and whether its
// bytes came back unchanged.
struct Assessment {
  StreamResult stream;
  bool same = false;
  ConversionTally tally;
  FileClass fileClass = FileClass::Unchanged;
  // For the file as the conversion leaves it: every diagnostic, in place
  // with the lines of the converted file, checked with those of the file.
  std::vector<DiagnosticLine> ofConversion;
  // For the file left as it stands: what holds of its bytes alone, with
  // their lines.
  std::vector<DiagnosticLine> ofFile;
  std::size_t interfaceSubcircuits = 0;
  // What the statements say of the file's kind.
  KindSurvey survey;
};

// heard, when set, is pointed at the diagnostics while the file converts.
Assessment assess(FileSystem& fs, FileHandle file, std::uint64_t size, ByteWriter* forward,
                  const BatchOptions& options, NetlistKind kind, WorkerPool* pool,
                  const FileDiagnostics** heard = nullptr) {
  // As many markers and comment warnings as a report lists.
  FileDiagnostics diagnostics(kListedMarkers);
  if (heard != nullptr) *heard = &diagnostics;
  FileSource source(fs, file);
  // The output goes on to forward only where it differs from the file.
  ComparingWriter comparing(fs, file, size, forward, ComparingWriter::Forward::FromTheFirstDifference);
  Assessment assessment;
  // The run's pool, on which the engine converts a large file's pieces
  // beside the other files, when this conversion is not a task of the pool
  // itself (batch_run.cpp).
  ConversionSettings settings = conversionSettings(options);
  settings.libraryMode = kind == NetlistKind::Library;
  assessment.stream = convertBytes(source, comparing, settings, &diagnostics, pool);
  if (!comparing.finish() && assessment.stream.writeError == 0) assessment.stream.writeError = errno;
  assessment.same = comparing.same();
  assessment.tally = diagnostics.tally();
  assessment.fileClass = classifyFile(assessment.tally, !assessment.same);
  assessment.ofConversion =
      diagnosticLines(diagnostics, options.mode == BatchMode::InPlace ? LineSense::Output : LineSense::Input);
  assessment.ofFile = diagnosticLines(diagnostics, LineSense::Input, DiagnosticScope::AboutTheFile);
  assessment.interfaceSubcircuits = diagnostics.interfaceSubcircuits().size();
  assessment.survey = diagnostics.kindSurvey();
  if (heard != nullptr) *heard = nullptr;
  return assessment;
}

// The temporary file of a conversion in place, made at its first write:
// the first byte in which the conversion differs from the file.
//
// Every statement heard so far that gets power nodes carries them already:
// the file looks converted, and a converted file is skipped. Then no
// temporary file is made (declined is set and the conversion stops), so
// that a run over converted files changes no directory; the caller finds
// out what the file is without writing. A file smaller than the sink's
// buffer is heard whole before its first write.
class TemporaryOnDemand final : public ByteWriter {
 public:
  // notCreated: set when the temporary file cannot be made.
  TemporaryOnDemand(FileSystem& fs, InPlaceConversion& conversion, std::optional<InPlaceFailure>& notCreated)
      : fs_(fs), conversion_(conversion), notCreated_(notCreated) {}
  // While set, and mayDecline, a file that looks converted gets no file.
  const FileDiagnostics* heard = nullptr;
  bool mayDecline = false;
  bool declined = false;

  bool write(const char* data, std::size_t n) override {
    if (!writer_) {
      if (mayDecline && heard != nullptr) {
        const ConversionTally& tally = heard->tally();
        if (tally.converted > 0 && tally.converted == tally.powered) {
          declined = true;
          errno = ECANCELED;
          return false;
        }
      }
      if (const InPlaceResult made = conversion_.createTemporary(); !made) {
        notCreated_ = made.error();
        errno = made.error().error.value();
        return false;
      }
      writer_.emplace(fs_, conversion_.output());
    }
    return writer_->write(data, n);
  }

 private:
  FileSystem& fs_;
  InPlaceConversion& conversion_;
  std::optional<InPlaceFailure>& notCreated_;
  std::optional<FileWriter> writer_;
};

// Whether name converts to the same bytes as a circuit and as a library,
// read twice more; false when it cannot be read.
bool conversionsOfFileEqual(FileSystem& fs, const std::string& name) {
  const Result<FileHandle> forCircuit = fs.openForReading(name);
  if (!forCircuit) return false;
  const Result<FileHandle> forLibrary = fs.openForReading(name);
  if (!forLibrary) {
    (void)fs.close(*forCircuit);
    return false;
  }
  FileSource circuit(fs, *forCircuit);
  FileSource library(fs, *forLibrary);
  const bool equal = conversionsEqual(circuit, library);
  (void)fs.close(*forCircuit);
  (void)fs.close(*forLibrary);
  return equal;
}

// converted: the kind the file was converted as. Where the kind makes no
// difference, the conversion in hand stands.
KindDecision decideFileKind(FileSystem& fs, const std::string& name, const KindSurvey& survey,
                            const BatchOptions& options, NetlistKind converted) {
  std::optional<bool> equal;
  if (decisionNeedsComparison(name, survey, options.forcedKind())) equal = conversionsOfFileEqual(fs, name);
  KindDecision decision = decideKind(name, survey, options.forcedKind(), options.forcedBy(), equal);
  if (decision.basis == KindDecision::Basis::Either && decision.kind != converted) {
    decision.kind = converted;
    decision.reason =
        converted == NetlistKind::Circuit ? "a library converts the same" : "a circuit converts the same";
  }
  return decision;
}

// The line of a NUL byte among the first bytes of an open file; 0 when
// there is none, or when they cannot be read (the conversion then says why).
long nulLineOf(FileSystem& fs, FileHandle file) {
  std::string head(kNetlistSniffBytes, '\0');
  std::size_t total = 0;
  while (total < head.size()) {
    const Result<std::size_t> got = fs.readAt(file, head.data() + total, head.size() - total, total);
    if (!got || *got == 0) break;
    total += *got;
  }
  head.resize(total);
  return firstNulLine(head);
}

// The markers that stand in the file as it is, as diagnostics with the
// file's lines, merged into diagnostics by line; gives how many there are.
long addMarkersInFile(FileSystem& fs, const std::string& name, std::vector<DiagnosticLine>& diagnostics) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return 0;
  MarkerScan scan;
  std::string block(1 << 16, '\0');
  for (;;) {
    const Result<std::size_t> got = fs.read(*file, block.data(), block.size());
    if (!got || *got == 0) break;
    scan.feed(std::string_view(block.data(), *got));
  }
  (void)fs.close(*file);
  scan.finish();
  std::vector<DiagnosticLine> markers;
  for (const MarkerScan::Found& found : scan.first())
    markers.push_back({found.line, std::string(found.marker)});
  const std::size_t before = diagnostics.size();
  diagnostics.insert(diagnostics.end(), markers.begin(), markers.end());
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [](const DiagnosticLine& a, const DiagnosticLine& b) {
                     // The lines that name no line stay last.
                     const long x = a.line == 0 ? LONG_MAX : a.line;
                     const long y = b.line == 0 ? LONG_MAX : b.line;
                     return x < y;
                   });
  (void)before;
  if (scan.count() > static_cast<long>(scan.first().size()))
    diagnostics.push_back(
        {0, std::to_string(scan.count() - static_cast<long>(scan.first().size())) + " more markers"});
  return scan.count();
}

FileResult refusal(FileOutcome outcome, std::string reason, std::optional<KindDecision> kind = std::nullopt) {
  FileResult result;
  result.outcome = outcome;
  result.detail = std::move(reason);
  result.kind = std::move(kind);
  return result;
}

std::string errorText(int error) { return errnoText(error); }

// Why a conversion stopped, or empty when it went through.
std::string conversionFailure(const StreamResult& stream) {
  if (stream.outOfMemory) return "not enough memory to convert it";
  if (stream.readError != 0) return "cannot read it: " + errorText(stream.readError);
  if (stream.writeError != 0) return "cannot write the conversion: " + errorText(stream.writeError);
  if (stream.outcome.unterminated) return unterminatedReason(stream.outcome.unterminatedLine);
  return {};
}

// "primitive U1 on line 12"
std::string mention(const StatementMention& statement) {
  return std::string(poweredKindName(statement.kind)) + " " + statement.name + " on line " +
         std::to_string(statement.inputLine);
}

std::string describe(const InPlaceFailure& failure) {
  const std::string error = failure.error.message();
  switch (failure.step) {
    case InPlaceStep::OpenFile:
      return "cannot read it: " + error;
    case InPlaceStep::CreateTemporary:
      return "cannot create a file in its directory " + singleQuoted(failure.name) + ": " + error;
    case InPlaceStep::SyncTemporary:
    case InPlaceStep::CloseTemporary:
      return "cannot write the conversion: " + error;
    case InPlaceStep::LinkBackup:
    case InPlaceStep::RenameBackup:
    case InPlaceStep::MoveFileToBackup:
    case InPlaceStep::SyncBackupDirectory:
      return "cannot make the backup " +
             singleQuoted(failure.target.empty() ? failure.name : failure.target) + ": " + error;
    case InPlaceStep::ReplaceFile:
    case InPlaceStep::SyncFileDirectory:
      return "cannot rename " + singleQuoted(failure.name) + " to " + singleQuoted(failure.target) + ": " +
             error;
    case InPlaceStep::ChangedMeanwhile:
      return "it changed while it was converted; the conversion is thrown away and the file is unchanged by "
             "railfix";
    case InPlaceStep::DirectoryReplaced:
      return error + "; the file is unchanged";
    case InPlaceStep::NameTooLong:
      return "its backup name " + singleQuoted(failure.name) + " is longer than the directory takes (" +
             failure.target + " bytes)";
    case InPlaceStep::StickyDirectory:
      return "the directory " + singleQuoted(failure.name) +
             " is sticky, and neither it nor the file belongs to this user, who may not replace the file";
    case InPlaceStep::OpenElsewhere:
      return "it is open in another program, which keeps it from being replaced; close it there and run "
             "again";
  }
  return error;
}

// Whether the reason a file failed already says what is left of it.
bool saysWhatIsLeft(const InPlaceFailure& failure) {
  return failure.step == InPlaceStep::ChangedMeanwhile || failure.step == InPlaceStep::CreateTemporary ||
         failure.step == InPlaceStep::DirectoryReplaced;
}

bool outOfDescriptors(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

// What stands under a file's backup name.
enum class BackupName {
  Free,
  Taken,      // by another file, or anything else: a backup to keep
  IsTheFile,  // a second name of the file itself, the trace of a run killed between link and rename
};

BackupName backupNameState(FileSystem& fs, const std::string& name, const std::string& backupName) {
  const Result<FileStatus> backup = fs.linkStatus(backupName);
  if (!backup) return BackupName::Free;
  const Result<FileStatus> file = fs.status(name);
  return file && file->identity == backup->identity ? BackupName::IsTheFile : BackupName::Taken;
}

// The file itself: name, or the target of the symbolic link it is.
std::string realNameOf(FileSystem& fs, const std::string& name) {
  const Result<FileStatus> link = fs.linkStatus(name);
  if (!link || link->kind != FileKind::SymbolicLink) return name;
  const Result<std::string> resolved = fs.resolve(name);
  return resolved ? *resolved : name;
}

std::string backupWasTheFileNote(const std::string& backupName) {
  return "its backup " + singleQuoted(backupName) +
         " was another name of the file itself (left by an interrupted run)";
}

// Adds a note to what the report says of a file.
void addNote(FileResult& result, const std::string& note) {
  if (!result.note.empty()) result.note += "; ";
  result.note += note;
}

// What converting in place does to a file of this class, its backup name
// taken or free.
FileOutcome outcomeOfClass(FileClass fileClass, bool force, bool backupExists) {
  switch (fileClass) {
    case FileClass::Converted:
      return FileOutcome::SkippedConverted;
    case FileClass::Unchanged:
      return FileOutcome::Unchanged;
    case FileClass::PartlyConverted:
      if (!force) return FileOutcome::Refused;
      break;
    case FileClass::ToConvert:
    case FileClass::LayoutOnly:
      break;
  }
  return backupExists ? FileOutcome::SkippedBackup : FileOutcome::Converted;
}

FileResult failed(std::string reason) {
  FileResult result;
  result.outcome = FileOutcome::Failed;
  result.detail = std::move(reason);
  return result;
}

// A file whose class is known fails in writing: it keeps its class, and
// its diagnostics become those of the file as it stands, which is what is
// left under its name.
void failWriting(FileResult& result, std::string reason) {
  result.outcome = FileOutcome::Failed;
  result.detail = std::move(reason);
  result.note.clear();
  result.diagnostics = std::move(result.diagnosticsIfUntouched);
  result.diagnosticsIfUntouched.clear();
}

// A file that checked as converted but whose backup name was taken when
// its conversion began is skipped: nothing was written.
void skipForBackup(FileResult& result, const std::string& backupName) {
  result.outcome = FileOutcome::SkippedBackup;
  result.detail = backupName;
  result.note.clear();
  result.diagnostics = std::move(result.diagnosticsIfUntouched);
  result.diagnosticsIfUntouched.clear();
}

// The result of a file that was read through. links: the file's hard
// links, the backup name among them when it is the file itself.
FileResult resultOf(Assessment& assessment, const BatchOptions& options, BackupName backup,
                    const std::string& backupName, std::uint64_t links) {
  if (const std::string failure = conversionFailure(assessment.stream); !failure.empty()) {
    FileResult result = failed(failure);
    result.outOfMemory = assessment.stream.outOfMemory;
    return result;
  }
  FileResult result;
  result.fileClass = assessment.fileClass;
  result.outcome = outcomeOfClass(assessment.fileClass, options.force, backup == BackupName::Taken);
  if (result.outcome == FileOutcome::SkippedBackup) result.detail = backupName;
  if (result.outcome == FileOutcome::Refused) {
    result.detail = mention(assessment.tally.firstConverted) + " is converted, " +
                    mention(assessment.tally.firstToConvert) + " is not";
  }
  // Converting in place gives the file's name a new file: its other hard
  // links keep the old bytes. Only --force does that.
  const std::uint64_t backupLinks = backup == BackupName::IsTheFile ? 1 : 0;
  const std::uint64_t otherNames = links > backupLinks + 1 ? links - backupLinks - 1 : 0;
  if (result.outcome == FileOutcome::Converted && otherNames > 0) {
    if (!options.force) {
      result.outcome = FileOutcome::Refused;
      result.detail = "it has " + std::to_string(otherNames + 1) +
                      " hard links, and its other names would keep the old bytes";
    } else {
      addNote(result, otherNames == 1
                          ? "its other hard link keeps the old bytes"
                          : "its " + std::to_string(otherNames) + " other hard links keep the old bytes");
    }
  }
  if (result.outcome == FileOutcome::Converted && backup == BackupName::IsTheFile)
    addNote(result, backupWasTheFileNote(backupName));
  // The markers and the text behind a comment only for a conversion that is
  // written (or, checked, would be); what holds of the file itself for each
  // file read through, whatever is done with it.
  if (result.outcome == FileOutcome::Converted) {
    result.diagnostics = std::move(assessment.ofConversion);
    if (options.mode == BatchMode::InPlace) result.diagnosticsIfUntouched = std::move(assessment.ofFile);
  } else {
    result.diagnostics = std::move(assessment.ofFile);
  }
  result.interfaceSubcircuits = assessment.interfaceSubcircuits;
  return result;
}

}  // namespace

ConversionSettings conversionSettings(const BatchOptions& options) {
  ConversionSettings settings;
  settings.libraryMode = options.library;
  settings.jobs = options.jobs;
  settings.pieceSize = options.pieceSize;
  settings.parallelAbove = options.parallelAbove;
  return settings;
}

std::string backupNameFor(const std::string& name, const BatchOptions& options) {
  return name + options.suffix;
}

// Files named .inc or .sub mostly hold subcircuits, so they are converted
// as libraries first; this only saves a second conversion, the content
// still decides.
NetlistKind firstKind(const std::string& name, const BatchOptions& options) {
  if (const std::optional<NetlistKind> forced = options.forcedKind()) return *forced;
  if (const std::optional<NetlistKind> named = kindNamedBy(name)) return *named;
  const std::size_t dot = name.rfind('.');
  const std::string_view suffix =
      dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
  if (equalsIgnoreCase(suffix, ".inc") || equalsIgnoreCase(suffix, ".sub")) return NetlistKind::Library;
  return NetlistKind::Circuit;
}

namespace {

// Opens name and, without --force, refuses a file that is no netlist; then
// converts it as kind into nothing, into assessment. Returns the result of
// a file that went no further.
std::optional<FileResult> readAndAssess(FileSystem& fs, const std::string& name, NetlistKind kind,
                                        const BatchOptions& options, WorkerPool* pool, Assessment& assessment,
                                        FileStatus& status) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) {
    FileResult result = failed("cannot read it: " + file.error().message());
    result.outOfDescriptors = outOfDescriptors(file.error());
    return result;
  }
  const Result<FileStatus> info = fs.statusOf(*file);
  if (!info) {
    (void)fs.close(*file);
    return failed("cannot read it: " + info.error().message());
  }
  status = *info;
  if (!options.force) {
    if (const long line = nulLineOf(fs, *file); line != 0) {
      (void)fs.close(*file);
      return refusal(FileOutcome::NotANetlist, notANetlistReason(line));
    }
  }
  assessment = assess(fs, *file, info->size, nullptr, options, kind, pool);
  (void)fs.close(*file);
  return std::nullopt;
}

}  // namespace

FileResult checkFile(FileSystem& fs, const std::string& name, const BatchOptions& options, WorkerPool* pool) {
  const NetlistKind first = firstKind(name, options);
  Assessment assessment;
  FileStatus status;
  if (std::optional<FileResult> early = readAndAssess(fs, name, first, options, pool, assessment, status))
    return *early;
  const std::string backupName = backupNameFor(name, options);
  if (!conversionFailure(assessment.stream).empty())
    return resultOf(assessment, options, BackupName::Free, backupName, 1);
  KindDecision decision = decideFileKind(fs, name, assessment.survey, options, first);
  if (decision.basis == KindDecision::Basis::Refused)
    return refusal(FileOutcome::KindRefused, decision.refusal, decision);
  if (decision.kind != first) {
    if (std::optional<FileResult> early =
            readAndAssess(fs, name, decision.kind, options, pool, assessment, status))
      return *early;
  }
  FileResult result =
      resultOf(assessment, options, backupNameState(fs, name, backupName), backupName, status.links);
  if (result.outcome != FileOutcome::Failed) result.kind = std::move(decision);
  // What converting it in place would meet, as far as it can be known
  // without writing.
  if (options.mode != BatchMode::InPlace && result.outcome == FileOutcome::Converted) {
    if (const InPlaceResult foreseen = foreseeInPlace(fs, realNameOf(fs, name), backupName, status);
        !foreseen) {
      result.outcome = FileOutcome::WouldFail;
      result.detail = describe(foreseen.error());
      result.note.clear();
    }
  }
  // A file left as it is keeps the markers a conversion before wrote into
  // it, each a line a person must mend: the check names them.
  if (options.mode != BatchMode::InPlace &&
      (result.outcome == FileOutcome::SkippedConverted || result.outcome == FileOutcome::Unchanged)) {
    result.markersInFile = addMarkersInFile(fs, name, result.diagnostics);
  }
  return result;
}

FileJob convertInPlace(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       InterruptCleanup* cleanup, WorkerPool* pool) {
  FileJob job;
  const std::string backupName = backupNameFor(name, options);
  // With the backup name taken nothing will be written, whatever the class:
  // read the file only, and leave its directory alone. A backup name that
  // is the file itself is no backup to keep (InPlaceConversion takes it).
  const BackupName backup = backupNameState(fs, name, backupName);
  if (backup == BackupName::Taken) {
    // The check looks at the backup name again: one gone since is no
    // conversion. What was found here is what decides.
    job.result = checkFile(fs, name, options, pool);
    if (job.result.outcome == FileOutcome::Converted) skipForBackup(job.result, backupName);
    return job;
  }
  // What can be known to fail before writing fails only a file that has to
  // be written, and changes nothing.
  if (const Result<FileStatus> info = fs.status(name)) {
    if (const InPlaceResult foreseen = foreseeInPlace(fs, realNameOf(fs, name), backupName, *info);
        !foreseen) {
      job.result = checkFile(fs, name, options, pool);
      if (job.result.outcome == FileOutcome::Converted) {
        failWriting(job.result, describe(foreseen.error()) +
                                    (saysWhatIsLeft(foreseen.error()) ? "" : "; the file is unchanged"));
      }
      return job;
    }
  }
  auto conversion = std::make_unique<InPlaceConversion>(fs, name, backupName, BackupMode::Create, cleanup);
  if (const InPlaceResult opened = conversion->openFile(); !opened) {
    if (outOfDescriptors(opened.error().error)) {
      job.result = failed(describe(opened.error()));
      job.result.outOfDescriptors = true;
      return job;
    }
    job.result = failed(describe(opened.error()));
    return job;
  }
  if (!options.force) {
    if (const long line = nulLineOf(fs, conversion->input()); line != 0) {
      conversion->discard();
      job.result = refusal(FileOutcome::NotANetlist, notANetlistReason(line));
      return job;
    }
  }
  // The temporary file is made at the conversion's first byte that differs
  // from the file's, so that a file that stays as it is gets none.
  std::optional<InPlaceFailure> notCreated;
  bool mayDecline = true;
  bool declined = false;
  auto convertAs = [&](NetlistKind kind) {
    TemporaryOnDemand temporary(fs, *conversion, notCreated);
    temporary.mayDecline = mayDecline;
    Assessment converted = assess(fs, conversion->input(), conversion->original().size, &temporary, options,
                                  kind, pool, &temporary.heard);
    declined = temporary.declined;
    return converted;
  };
  // A file that looked converted when its temporary file was to be made:
  // what it is, found without writing; only one that is converted all the
  // same (partly converted, with --force) is converted once more, into a
  // temporary file. Gives whether the job is done.
  auto looksConverted = [&](std::optional<KindDecision>& decision, Assessment& assessment) {
    conversion->discard();
    FileResult checked = checkFile(fs, name, options, pool);
    if (checked.outcome != FileOutcome::Converted) {
      job.result = std::move(checked);
      return true;
    }
    decision = checked.kind;
    mayDecline = false;
    conversion = std::make_unique<InPlaceConversion>(fs, name, backupName, BackupMode::Create, cleanup);
    if (const InPlaceResult opened = conversion->openFile(); !opened) {
      job.result = failed(describe(opened.error()));
      job.result.outOfDescriptors = outOfDescriptors(opened.error().error);
      return true;
    }
    assessment = convertAs(decision ? decision->kind : NetlistKind::Circuit);
    return false;
  };
  // A directory that takes no new file fails only a file that has to be
  // written: one that is converted already or would not change is what it
  // would be anywhere.
  auto failedToCreate = [&] {
    conversion->discard();
    if (outOfDescriptors(notCreated->error)) {
      job.result = failed(describe(*notCreated));
      job.result.outOfDescriptors = true;
      return;
    }
    job.result = checkFile(fs, name, options, pool);
    if (job.result.outcome == FileOutcome::Converted) failWriting(job.result, describe(*notCreated));
  };
  const NetlistKind first = firstKind(name, options);
  Assessment assessment = convertAs(first);
  std::optional<KindDecision> decision;
  if (declined) {
    if (looksConverted(decision, assessment)) return job;
  } else if (!notCreated && conversionFailure(assessment.stream).empty()) {
    decision = decideFileKind(fs, name, assessment.survey, options, first);
    if (decision->basis == KindDecision::Basis::Refused) {
      conversion->discard();
      job.result = refusal(FileOutcome::KindRefused, decision->refusal, *decision);
      return job;
    }
    if (decision->kind != first) {
      // Converted as the wrong kind: once more, from the start.
      conversion->discard();
      conversion = std::make_unique<InPlaceConversion>(fs, name, backupName, BackupMode::Create, cleanup);
      if (const InPlaceResult opened = conversion->openFile(); !opened) {
        job.result = failed(describe(opened.error()));
        job.result.outOfDescriptors = outOfDescriptors(opened.error().error);
        return job;
      }
      assessment = convertAs(decision->kind);
      if (declined && looksConverted(decision, assessment)) return job;
    }
  }
  if (notCreated) {
    failedToCreate();
    return job;
  }
  job.result = resultOf(assessment, options, backup, backupName, conversion->original().links);
  if (job.result.outcome != FileOutcome::Failed) job.result.kind = decision;
  if (job.result.outcome != FileOutcome::Converted) {
    if (job.result.outcome == FileOutcome::Failed) job.result.detail += "; the file is unchanged";
    conversion->discard();
    return job;
  }
  // The run syncs the whole file system before any swap, where it can.
  if (const InPlaceResult finished = conversion->finishOutput(batchDurability()); !finished) {
    failWriting(job.result, describe(finished.error()) + "; the file is unchanged");
    return job;
  }
  job.pending = std::move(conversion);
  return job;
}

namespace {

// A step of the swap failed: the report says what is now under each name.
void swapFailed(FileJob& job, const InPlaceFailure& failure) {
  std::string reason = describe(failure);
  const InPlaceConversion& conversion = *job.pending;
  switch (conversion.placement()) {
    case Placement::Unchanged:
      if (!saysWhatIsLeft(failure)) reason += "; the file is unchanged";
      break;
    case Placement::BackupBeside:
      reason += "; the file is unchanged, its old bytes also under " + singleQuoted(conversion.backupName()) +
                ", the conversion in " + singleQuoted(conversion.temporaryName());
      break;
    case Placement::FileUnderBackup:
      reason += "; its old bytes are under " + singleQuoted(conversion.backupName()) +
                ", the conversion in " + singleQuoted(conversion.temporaryName());
      break;
    case Placement::Converted:
      // Converted, its directory not synced: it stays converted.
      addNote(job.result, reason + "; the change may not survive a power cut yet");
      return;
  }
  failWriting(job.result, reason);
}

}  // namespace

void placeBackup(FileJob& job) {
  if (!job.pending) return;
  if (const InPlaceResult placed = job.pending->placeBackup(batchDurability()); !placed) {
    swapFailed(job, placed.error());
    job.pending.reset();
  }
}

void replaceFile(FileJob& job) {
  if (!job.pending) return;
  if (const InPlaceResult replaced = job.pending->replaceFile(batchDurability()); !replaced) {
    swapFailed(job, replaced.error());
    if (job.pending->placement() != Placement::Converted) job.pending.reset();
  }
}

void confirmSwap(FileJob& job) {
  if (job.result.outcome == FileOutcome::Converted) {
    if (!job.pending) {
      failWriting(job.result, "its conversion was not put in place; the file is unchanged");
    } else if (const InPlaceResult held = job.pending->confirmConverted(); !held) {
      failWriting(job.result, "its name no longer holds the conversion written for it; it is left as it is");
    }
  }
  job.pending.reset();
}

void abandon(FileJob& job, const std::string& reason) {
  if (!job.pending) return;
  job.pending->discard();
  job.pending.reset();
  failWriting(job.result, reason + "; the file is unchanged");
}

}  // namespace railfix
