/*
 * Opens a file and its backup through one BackupRestore, has restoreVerdict judge them, and
 * renames the backup over the file only when the verdict is Restored. The verdict gets its facts
 * from RestoreInput, which converts the open backup as the kind asked for and streams the result
 * into a FirstDifference against the open file. Whatever stops open() or putBack() before the
 * rename becomes a FileResult in stopped().
 */
#include "modes/batch/batch_restore.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/conversion_engine.h"
#include "files/backup_restore.h"
#include "files/file_streams.h"
#include "files/first_difference.h"
#include "modes/batch/batch_file_job.h"
#include "modes/quoted.h"
#include "verdict/restore_verdict.h"
#include "verdict/verdict.h"

namespace railfix {

namespace {

constexpr std::string_view kBothLeft = kBothLeftAsTheyAre;

// The first code is the process's own limit, the second the whole system's; under either, a later
// try can succeed.
bool outOfDescriptors(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

// What the report says of a restore that stopped.
FileResult stopped(const RestoreFailure& failure) {
  const std::string error = failure.error.message();
  const std::string name = singleQuoted(failure.name);
  // Failed and RestoreRefused differ in the report, but failsInPlace in batch_run.cpp counts both
  // against the exit status.
  switch (failure.step) {
    case RestoreStep::LookAtFile:
      return resultOf(FileOutcome::Failed, "cannot find it: " + error);
    case RestoreStep::FileNotRegular:
      return resultOf(FileOutcome::Failed, "it is not a regular file");
    case RestoreStep::FileIsALink:
      return resultOf(
          FileOutcome::RestoreRefused,
          "it is a symbolic link; a backup is put back only under the file's own name, beside it");
    case RestoreStep::NoBackup:
      return resultOf(FileOutcome::RestoreRefused, "it has no backup " + name);
    case RestoreStep::LookAtBackup:
      return resultOf(FileOutcome::Failed, "cannot look at its backup " + name + ": " + error);
    case RestoreStep::BackupNotRegular:
      return resultOf(FileOutcome::RestoreRefused, "its backup " + name + " is not a regular file");
    case RestoreStep::BackupIsTheFile:
      return resultOf(
          FileOutcome::RestoreRefused,
          "its backup " + name +
              " is another name of the file itself (as an interrupted run leaves it), so there is "
              "nothing to put back");
    case RestoreStep::OpenFile:
    case RestoreStep::OpenBackup: {
      FileResult result =
          resultOf(FileOutcome::Failed, failure.step == RestoreStep::OpenFile
                                            ? "cannot read it: " + error
                                            : "cannot read its backup " + name + ": " + error);
      // BatchRun::workOn gives a file with this flag a second try, alone, once the round's other
      // files are done. Only these two steps set it here.
      result.outOfDescriptors = outOfDescriptors(failure.error);
      return result;
    }
    case RestoreStep::ChangedMeanwhile:
      return resultOf(FileOutcome::Failed,
                      "it or its backup changed while they were compared" + std::string(kBothLeft));
    case RestoreStep::Rename:
      return resultOf(FileOutcome::Failed, "cannot rename " + name + " to " + singleQuoted(failure.target) +
                                               ": " + error + std::string(kBothLeft));
    // restoreFile handles this step itself when restored() holds, so the plain failure below is
    // just the fallback.
    case RestoreStep::SyncDirectory:
      break;  // restored: told as a note
  }
  return resultOf(FileOutcome::Failed, error);
}

// The backup of a file open for its restore, converted as a kind and
// compared with the file.
class RestoreInput final : public BackupComparisonInput {
 public:
  RestoreInput(FileSystem& fs, BackupRestore& restore, const BatchOptions& options, WorkerPool* pool)
      : fs_(fs), restore_(restore), options_(options), pool_(pool) {}

  BackupComparison compareAs(NetlistKind kind) override {
    BackupComparison comparison;
    // The verdict may ask for one kind and then the other on the same handle. The first pass
    // leaves the position further on, so each pass starts from byte 0.
    if (const Result<> rewound = fs_.setPosition(restore_.backup(), 0); !rewound) {
      comparison.failure =
          "cannot read its backup " + singleQuoted(restore_.backupName()) + ": " + rewound.error().message();
      return comparison;
    }
    FileSource source(fs_, restore_.backup());
    FirstDifference difference(fs_, restore_.file(), restore_.fileStatus().size);
    ConversionSettings settings = conversionSettings(options_);
    // Set after conversionSettings, so that the kind asked for in this call decides, whatever the
    // options gave.
    settings.libraryMode = kind == NetlistKind::Library;
    const StreamResult stream = convertBytes(source, difference, settings, nullptr, pool_);
    // One reason is kept, the first that applies, and an error on the file's side goes before
    // those of the backup.
    if (difference.readError()) {
      comparison.failure = "cannot read it: " + difference.readError().message();
    } else if (stream.readError != 0) {
      // stream.readError is a bare errno number with 0 for none, hence the wrapping to get its
      // text.
      comparison.failure = "cannot read its backup " + singleQuoted(restore_.backupName()) + ": " +
                           std::error_code(stream.readError, std::generic_category()).message();
    } else if (stream.outOfMemory) {
      comparison.failure = "not enough memory to convert its backup " + singleQuoted(restore_.backupName());
      comparison.outOfMemory = true;
    } else if (stream.outcome.unterminated) {
      comparison.unterminatedLine = stream.outcome.unterminatedLine;
    }
    // A pass cut short says nothing of the bytes it never reached, so a match counts only without
    // a failure and without an unterminated line, for which 0 means none.
    comparison.same = difference.same() && !comparison.failure && comparison.unterminatedLine == 0;
    comparison.line = difference.line();
    comparison.offset = difference.offset();
    return comparison;
  }

 private:
  // Held by reference: restoreFile declares its BackupRestore before the RestoreInput, so it is
  // destroyed after it.
  FileSystem& fs_;
  BackupRestore& restore_;
  const BatchOptions& options_;
  WorkerPool* pool_;
};

}  // namespace

// May run on a pool thread, and again for the same file after a shortage of descriptors or memory;
// each call starts over from open().
FileResult restoreFile(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       WorkerPool* pool) {
  const std::string backupName = backupNameFor(name, options);
  BackupRestore restore(fs, name, backupName);
  if (const RestoreResult opened = restore.open(); !opened) return stopped(opened.error());

  RestoreInput input(fs, restore, options, pool);
  // links is 1 for a file with no other name; a higher count is what force has to allow.
  RestoreRequest request{name, backupName, options.forcedKind(), options.force, restore.fileStatus().links};
  FileResult result = restoreVerdict(input, request);
  if (result.outcome != FileOutcome::Restored) return result;

  if (const RestoreResult put = restore.putBack(); !put) {
    // putBack() can fail on either side of the rename. If the rename is denied, restored() is
    // false and the file is reported as Failed; if the rename worked and only the directory sync
    // failed, the outcome stays Restored and gains a note.
    if (!restore.restored()) return stopped(put.error());
    addNote(result, "cannot sync the directory " + singleQuoted(put.error().name) + ": " +
                        put.error().error.message() + "; the change may not survive a power cut yet");
  }
  return result;
}

}  // namespace railfix
