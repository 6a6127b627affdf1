#include "modes/batch/batch_restore.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/conversion_engine.h"
#include "files/backup_restore.h"
#include "files/file_streams.h"
#include "files/first_difference.h"
#include "findings/diagnostic_report.h"
#include "modes/batch/batch_file_job.h"
#include "modes/quoted.h"

namespace railfix {

namespace {

// Said of every file left alone once both files were open.
constexpr const char* kBothLeft = "; both are left as they are";

FileResult resultOf(FileOutcome outcome, std::string detail) {
  FileResult result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

bool outOfDescriptors(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

// What the report says of a restore that stopped.
FileResult stopped(const RestoreFailure& failure) {
  const std::string error = failure.error.message();
  const std::string name = singleQuoted(failure.name);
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
      result.outOfDescriptors = outOfDescriptors(failure.error);
      return result;
    }
    case RestoreStep::ChangedMeanwhile:
      return resultOf(FileOutcome::Failed,
                      std::string("it or its backup changed while they were compared") + kBothLeft);
    case RestoreStep::Rename:
      return resultOf(FileOutcome::Failed, "cannot rename " + name + " to " + singleQuoted(failure.target) +
                                               ": " + error + kBothLeft);
    case RestoreStep::SyncDirectory:
      break;  // restored: told as a note
  }
  return resultOf(FileOutcome::Failed, error);
}

// One conversion of the backup, compared with the file.
struct Comparison {
  bool same = false;
  long line = 0;                       // of the first difference
  std::uint64_t offset = 0;            // of the first difference
  std::optional<std::string> failure;  // the backup or the file could not be read through
  bool outOfMemory = false;            // the pieces of a large backup found too little memory
  long unterminatedLine = 0;           // the backup's conversion ends at an unclosed expression
};

Comparison compareAs(FileSystem& fs, BackupRestore& restore, NetlistKind kind, const BatchOptions& options,
                     WorkerPool* pool) {
  Comparison comparison;
  if (const Result<> rewound = fs.setPosition(restore.backup(), 0); !rewound) {
    comparison.failure =
        "cannot read its backup " + singleQuoted(restore.backupName()) + ": " + rewound.error().message();
    return comparison;
  }
  FileSource source(fs, restore.backup());
  FirstDifference difference(fs, restore.file(), restore.fileStatus().size);
  ConversionSettings settings = conversionSettings(options);
  settings.libraryMode = kind == NetlistKind::Library;
  const StreamResult stream = convertBytes(source, difference, settings, nullptr, pool);
  if (difference.readError()) {
    comparison.failure = "cannot read it: " + difference.readError().message();
  } else if (stream.readError != 0) {
    comparison.failure = "cannot read its backup " + singleQuoted(restore.backupName()) + ": " +
                         std::error_code(stream.readError, std::generic_category()).message();
  } else if (stream.outOfMemory) {
    comparison.failure = "not enough memory to convert its backup " + singleQuoted(restore.backupName());
    comparison.outOfMemory = true;
  } else if (stream.outcome.unterminated) {
    comparison.unterminatedLine = stream.outcome.unterminatedLine;
  }
  comparison.same = difference.same() && !comparison.failure && comparison.unterminatedLine == 0;
  comparison.line = difference.line();
  comparison.offset = difference.offset();
  return comparison;
}

std::string otherLinksNote(std::uint64_t others) {
  return others == 1 ? "its other hard link keeps the conversion"
                     : "its " + std::to_string(others) + " other hard links keep the conversion";
}

void addNote(FileResult& result, const std::string& note) {
  if (!result.note.empty()) result.note += "; ";
  result.note += note;
}

}  // namespace

FileResult restoreFile(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       WorkerPool* pool) {
  const std::string backupName = backupNameFor(name, options);
  BackupRestore restore(fs, name, backupName);
  if (const RestoreResult opened = restore.open(); !opened) return stopped(opened.error());

  FileResult result = resultOf(FileOutcome::Restored, backupName);
  const std::uint64_t otherNames = restore.fileStatus().links - 1;
  if (otherNames > 0) {
    if (!options.force) {
      return resultOf(FileOutcome::RestoreRefused,
                      "it has " + std::to_string(otherNames + 1) +
                          " hard links, and its other names would keep the conversion; --force restores it "
                          "anyway");
    }
    addNote(result, otherLinksNote(otherNames));
  }

  // The kind forced, or the one its name says and then the other.
  std::vector<NetlistKind> kinds;
  if (const std::optional<NetlistKind> forced = options.forcedKind()) {
    kinds.push_back(*forced);
  } else {
    const NetlistKind first = firstKind(name, options);
    kinds = {first, first == NetlistKind::Library ? NetlistKind::Circuit : NetlistKind::Library};
  }
  std::optional<NetlistKind> matched;
  Comparison furthest;  // of the conversions that differ, the one that agrees longest
  for (const NetlistKind kind : kinds) {
    const Comparison comparison = compareAs(fs, restore, kind, options, pool);
    if (comparison.failure) {
      // The run tries a file that found too little memory again on one
      // thread, which needs the least (batch_run.cpp).
      FileResult failed = resultOf(FileOutcome::Failed, *comparison.failure + kBothLeft);
      failed.outOfMemory = comparison.outOfMemory;
      return failed;
    }
    if (comparison.unterminatedLine != 0) {
      // The reader stops there whatever the kind: --in-place cannot have
      // converted it.
      return resultOf(FileOutcome::RestoreRefused,
                      "its backup " + singleQuoted(backupName) + " does not convert: " +
                          unterminatedReason(comparison.unterminatedLine) + kBothLeft);
    }
    if (comparison.same) {
      matched = kind;
      break;
    }
    if (comparison.offset >= furthest.offset) furthest = comparison;
  }
  if (!matched) {
    return resultOf(FileOutcome::RestoreRefused,
                    "edited since its conversion: line " + std::to_string(furthest.line) +
                        " differs from the conversion of its backup " + singleQuoted(backupName) + kBothLeft);
  }
  if (*matched != kinds.front())
    addNote(result, "it was its backup's conversion as " + std::string(kindName(*matched)));

  if (const RestoreResult put = restore.putBack(); !put) {
    if (!restore.restored()) return stopped(put.error());
    addNote(result, "cannot sync the directory " + singleQuoted(put.error().name) + ": " +
                        put.error().error.message() + "; the change may not survive a power cut yet");
  }
  return result;
}

}  // namespace railfix
