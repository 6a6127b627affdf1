/*
 * Converts a netlist held in memory, or its backup, making a new source over the same bytes for
 * each call. The bytes are only viewed, so they must outlive the object.
 */
#include "verdict/bytes_input.h"

#include "engine/conversion_pass.h"
#include "findings/kind_of_bytes.h"

namespace railfix {

std::unique_ptr<ByteSource> BytesInput::readFile() { return std::make_unique<StringSource>(bytes_); }

FileConversion BytesInput::convertFile(bool library, FileDiagnostics& diagnostics) {
  ++fileConversions_;
  // StringWriter appends: without this a second run would follow the first in output_ and spoil
  // the comparison below.
  output_.clear();
  StringSource source(bytes_);
  StringWriter kept(output_);
  FileConversion run;
  run.stream = convertInOnePass(source, kept, library, &diagnostics);
  // The whole output is kept anyway: compared once, at the end.
  run.same = output_ == bytes_;
  return run;
}

bool BytesInput::conversionsEqual() { return conversionsEqualOfBytes(bytes_); }

std::optional<StreamResult> BytesInput::convertBackup(bool library, ByteWriter& out,
                                                      FileDiagnostics& diagnostics) {
  // An empty backup is still a backup: it is converted and counted.
  if (!backup_) return std::nullopt;
  ++backupConversions_;
  StringSource source(*backup_);
  return convertInOnePass(source, out, library, &diagnostics);
}

}  // namespace railfix
