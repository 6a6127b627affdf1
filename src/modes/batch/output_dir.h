#pragma once
// --output-dir=DIR: the selection and kinds of --in-place, written under DIR
// in place of the files themselves: each file's conversion, and the bytes of
// a file that needs no change, so that DIR holds the whole converted
// selection. A file goes to its path below the directory argument it was
// found through (a FILE argument: its own name), directories made as
// needed; each is written to a temporary file beside its place and renamed
// there, so that DIR never holds half a file. The inputs stay as they are,
// and no backup is made. An existing file is replaced only with --force.

#include <string>

#include "engine/worker_pool.h"
#include "files/file_system.h"
#include "files/interrupt_cleanup.h"
#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_file_result.h"

namespace railfix {

// target: where the file goes, DIR and its path below the argument.
FileResult writeIntoOutputDir(FileSystem& fs, const std::string& name, const std::string& target,
                              const BatchOptions& options, InterruptCleanup* cleanup, WorkerPool* pool);

// Whether the output directory lies in (or is) the directory argument:
// the run would convert what it writes. Both are names as given.
bool outputDirIsInside(FileSystem& fs, const std::string& outputDir, const std::string& directory);

}  // namespace railfix
