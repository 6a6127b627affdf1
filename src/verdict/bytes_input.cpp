#include "verdict/bytes_input.h"

#include "engine/conversion_pass.h"
#include "findings/kind_of_bytes.h"
#include "verdict/stream_comparison.h"

namespace railfix {

std::unique_ptr<ByteSource> BytesInput::readFile() { return std::make_unique<StringSource>(bytes_); }

FileConversion BytesInput::convertFile(bool library, FileDiagnostics& diagnostics) {
  ++fileConversions_;
  output_.clear();
  StringSource source(bytes_);
  StringSource original(bytes_);
  StringWriter kept(output_);
  StreamComparison comparison(original, StreamComparison::AtDifference::GoOn, &kept);
  FileConversion run;
  run.stream = convertInOnePass(source, comparison, library, &diagnostics);
  run.same = comparison.same();
  return run;
}

bool BytesInput::conversionsEqual() { return conversionsEqualOfBytes(bytes_); }

std::optional<StreamResult> BytesInput::convertBackup(bool library, ByteWriter& out,
                                                      FileDiagnostics& diagnostics) {
  if (!backup_) return std::nullopt;
  ++backupConversions_;
  StringSource source(*backup_);
  return convertInOnePass(source, out, library, &diagnostics);
}

}  // namespace railfix
