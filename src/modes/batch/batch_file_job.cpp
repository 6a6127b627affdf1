#include "modes/batch/batch_file_job.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "files/platform.h"
#include "modes/batch/batch_input.h"
#include "modes/batch/batch_report.h"
#include "modes/quoted.h"
#include "verdict/verdict_words.h"

namespace railfix {

namespace {

// Files made durable together, with a sync of each file system per round
// (batch_run.cpp), where the platform can; each by itself elsewhere.
Durability batchDurability() { return syncsWholeFileSystems() ? Durability::Deferred : Durability::SyncEach; }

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

FileResult failed(std::string reason, bool outOfDescriptorsToo = false) {
  FileResult result = resultOf(FileOutcome::Failed, std::move(reason));
  result.outOfDescriptors = outOfDescriptorsToo;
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

VerdictRequest requestFor(const std::string& name, const BatchOptions& options, BackupName backup,
                          std::uint64_t links) {
  VerdictRequest request;
  request.name = name;
  request.mode = verdictMode(options);
  request.forcedKind = options.forcedKind();
  request.forcedBy = std::string(options.forcedBy());
  request.force = options.force;
  request.backupName = backupNameFor(name, options);
  request.backup = backup;
  request.links = links;
  return request;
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

VerdictRequest verdictRequest(FileSystem& fs, const std::string& name, const BatchOptions& options,
                              std::uint64_t links) {
  return requestFor(name, options, backupNameState(fs, name, backupNameFor(name, options)), links);
}

FileResult checkFile(FileSystem& fs, const std::string& name, const BatchOptions& options, WorkerPool* pool,
                     std::optional<BackupName> backup) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return failed("cannot read it: " + file.error().message(), outOfDescriptors(file.error()));
  const Result<FileStatus> status = fs.statusOf(*file);
  if (!status) {
    (void)fs.close(*file);
    return failed("cannot read it: " + status.error().message());
  }
  const std::string backupName = backupNameFor(name, options);
  FileInput input(fs, name, *file, status->size, options, pool);
  if (!backup) backup = backupNameState(fs, name, backupName);
  FileResult result = decideVerdict(input, requestFor(name, options, *backup, status->links));
  (void)fs.close(*file);
  // What converting it in place would meet, as far as it can be known
  // without writing.
  const VerdictMode mode = verdictMode(options);
  if ((mode == VerdictMode::Check || mode == VerdictMode::Diff) && result.outcome == FileOutcome::Converted) {
    if (const InPlaceResult foreseen = foreseeInPlace(fs, realNameOf(fs, name), backupName, *status);
        !foreseen) {
      result.outcome = FileOutcome::WouldFail;
      result.detail = describe(foreseen.error());
      result.note.clear();
    }
  }
  return result;
}

namespace {

// The verdict of a file converted in place, its conversion kept for the swap.
FileJob keepConversion(InPlaceInput& input, FileResult result) {
  FileJob job;
  job.result = std::move(result);
  const bool library = job.result.kind && job.result.kind->kind == NetlistKind::Library;
  if (std::optional<FileConversion> again = input.keep(library)) {
    if (std::string failure = conversionFailure(again->stream, input); !failure.empty()) {
      failWriting(job.result, std::move(failure) + "; the file is unchanged");
      input.conversion().discard();
      return job;
    }
  }
  if (const std::optional<InPlaceFailure>& notCreated = input.notCreated()) {
    // A directory that takes no new file fails only a file that has to be
    // written.
    input.conversion().discard();
    if (outOfDescriptors(notCreated->error)) {
      job.result = failed(describe(*notCreated), true);
      return job;
    }
    failWriting(job.result, describe(*notCreated));
    return job;
  }
  // The run syncs the whole file system before any swap, where it can.
  if (const InPlaceResult finished = input.conversion().finishOutput(batchDurability()); !finished) {
    failWriting(job.result, describe(finished.error()) + "; the file is unchanged");
    input.conversion().discard();
    return job;
  }
  job.pending = input.release();
  return job;
}

}  // namespace

FileJob convertInPlace(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       InterruptCleanup* cleanup, WorkerPool* pool) {
  FileJob job;
  const std::string backupName = backupNameFor(name, options);
  // With the backup name taken nothing will be written, whatever the class:
  // read the file only, and leave its directory alone. A backup name that
  // is the file itself is no backup to keep (InPlaceConversion takes it).
  const BackupName backup = backupNameState(fs, name, backupName);
  if (backup == BackupName::Taken) {
    // What was found here decides: a backup gone by a second look would
    // make the verdict a conversion that nothing here writes.
    job.result = checkFile(fs, name, options, pool, backup);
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
    job.result = failed(describe(opened.error()), outOfDescriptors(opened.error().error));
    return job;
  }
  const std::uint64_t links = conversion->original().links;
  InPlaceInput input(fs, std::move(conversion), cleanup, options, pool);
  FileResult result = decideVerdict(input, requestFor(name, options, backup, links));
  if (result.outcome == FileOutcome::Converted) return keepConversion(input, std::move(result));
  input.conversion().discard();
  job.result = std::move(result);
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
