#pragma once
// A batch run over many files: --in-place converts each in place, --check
// says what that would do, --restore puts each file's backup back
// (batch_restore.h), each file by itself on a worker. Files are taken in rounds; within a round they
// are converted (or checked) on worker threads, and in place the round's
// conversions are then put in place together: one sync of each file system
// holding them before any backup or rename, one between the backups and the
// renames, one after. The report of each round is written in the order of
// the arguments, whatever the order in which the workers finished.

#include "files/file_system.h"
#include "modes/batch/batch_command_line.h"

namespace railfix {

// Reports on reportTo, by default standard error for --in-place and
// --restore and standard output for --check (closed at the end, so that a failed write
// shows); the progress line goes to standard error. Returns the exit status.
int runBatch(const BatchOptions& options, FileSystem& fs = systemFileSystem(),
             FileHandle reportTo = FileHandle::None);

}  // namespace railfix
