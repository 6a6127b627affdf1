#pragma once
// --diff: what --in-place would write into a file, shown as a unified diff
// of the file and its conversion, made while the file is converted once
// more. Each statement's lines in the file are set against the lines its
// conversion gives (the conversion tells where each statement begins in
// both), so that a hunk shows whole statements, and only the statements and
// lines in work are held: the file's lines are read again beside the
// conversion, and each segment goes to the diff once the conversion has
// written it. The file is converted twice: once for where the hunks are
// (unified_diff.h), once to write them; no hunk is held.

#include <string>

#include "files/file_system.h"
#include "findings/netlist_kind.h"
#include "findings/unified_diff.h"
#include "modes/batch/batch_command_line.h"
#include "text/output_sink.h"

namespace railfix {

// The diff of name converted as kind, to out under name. Returns an empty
// string, or why it could not be made.
std::string writeFileDiff(FileSystem& fs, const std::string& name, NetlistKind kind,
                          const BatchOptions& options, ByteWriter& out, DiffColors colors);

}  // namespace railfix
