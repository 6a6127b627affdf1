#pragma once
// --restore, the undo of --in-place, for one file of a batch run: when the
// file has a backup and its bytes are still exactly the conversion of that
// backup (nothing edited since), the backup is put back under the file's
// name (files/backup_restore.h) and no backup is left. A file edited since,
// one without a backup, or one whose backup is the file itself is refused
// and left as it is, and so is its backup.
//
// The backup is converted as --in-place converts: as the kind -l or
// --circuit forces, and otherwise as the kind its name says first and as
// the other kind when that does not give the file's bytes; so a file
// converted as the wrong kind is undone too. Either way the file is only
// given up when it is byte for byte what the backup converts to, which the
// backup still holds: no edit is ever lost. The conversion is compared with
// the file as it is written, and stops at the first difference.
//
// A file with other hard links is refused without --force, as --in-place
// refuses one: restored, its other names would keep the conversion.

#include <string>

#include "engine/worker_pool.h"
#include "files/file_system.h"
#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_file_result.h"

namespace railfix {

// pool: the run's threads, which a large backup's pieces share with the files.
FileResult restoreFile(FileSystem& fs, const std::string& name, const BatchOptions& options,
                       WorkerPool* pool);

}  // namespace railfix
