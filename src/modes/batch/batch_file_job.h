#pragma once
// One file of a batch run, on a worker thread: the check mode reads it and
// says what converting it in place would do; the in-place mode converts it
// into a temporary file beside it, learning on the way its class and whether
// its bytes change at all, and keeps the conversion for the swap, which the
// run does for many files at once after one sync of the file system.

#include <memory>
#include <optional>
#include <string>

#include "engine/worker_pool.h"
#include "files/file_system.h"
#include "files/in_place_conversion.h"
#include "files/interrupt_cleanup.h"
#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_file_result.h"
#include "verdict/verdict.h"

namespace railfix {

// What the engine is asked to do with each file of the run.
ConversionSettings conversionSettings(const BatchOptions& options);

// The name the old bytes of name go under.
std::string backupNameFor(const std::string& name, const BatchOptions& options);

// What the verdict on name is asked, for the mode of options; links: the
// file's hard links.
VerdictRequest verdictRequest(FileSystem& fs, const std::string& name, const BatchOptions& options,
                              std::uint64_t links);

// The verdict on name for the mode of options, with what converting it in
// place would meet, as far as it can be known without writing.
// pool: the run's threads, which a large file's pieces share with the files.
// backup: the state of its backup name where the caller has looked at it
// already, which decides; otherwise it is looked at here.
FileResult checkFile(FileSystem& fs, const std::string& name, const BatchOptions& options, WorkerPool* pool,
                     std::optional<BackupName> backup = std::nullopt);

// What the run keeps of one file it worked on.
struct FileJob {
  FileResult result;
  // Set while a finished conversion waits for its swap; its outcome is then
  // Converted, and becomes Failed if the swap fails.
  std::unique_ptr<InPlaceConversion> pending;
};

// Converts name into a temporary file beside it, not yet durable: the run
// syncs the file systems once for all the files of a round before any swap.
// cleanup removes the temporary files on a signal.
FileJob convertInPlace(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       InterruptCleanup* cleanup, WorkerPool* pool);

// The two halves of the swap of a pending job; the caller syncs between
// them. Each does nothing for a job without a pending conversion; a job
// swapped keeps its conversion for confirmSwap.
void placeBackup(FileJob& job);
void replaceFile(FileJob& job);
// After the round's swap: a job whose outcome says converted is one whose
// file's name holds the file its conversion wrote; any other says failed,
// with what is left under the name.
void confirmSwap(FileJob& job);
// The pending conversion is given up (a failed sync): the file stays as it was.
void abandon(FileJob& job, const std::string& reason);

}  // namespace railfix
