#include "modes/stream_conversion.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "engine/conversion_engine.h"
#include "files/file_streams.h"
#include "files/platform.h"
#include "findings/diagnostic_report.h"
#include "modes/exit_status.h"

namespace railfix {

namespace {

struct FileRange {
  std::uint64_t offset;  // where the file's position stands
  std::uint64_t size;
};

// What is left to read of a regular file; nothing for a pipe, a terminal or
// a device.
std::optional<FileRange> regularFileRange(FileSystem& fs, FileHandle input) {
  const Result<FileStatus> info = fs.statusOf(input);
  if (!info || info->kind != FileKind::Regular) return std::nullopt;
  const Result<std::uint64_t> offset = fs.position(input);
  if (!offset) return std::nullopt;
  return FileRange{*offset, info->size};
}

}  // namespace

int convertStream(FileSystem& fs, FileHandle input, FileHandle output, const ConversionSettings& settings,
                  std::ostream& diag, ConversionListener* listener) {
  FileWriter writer(fs, output);
  StreamResult result;
  bool shrank = false;
  if (const std::optional<FileRange> range = regularFileRange(fs, input)) {
    // A regular file is read at explicit offsets, which tells a file cut
    // short while it is read from its end.
    FileRangeSource source(fs, input, range->offset, range->size);
    result = convertBytes(source, writer, settings, listener);
    shrank = source.shrank();
  } else {
    FileSource source(fs, input);
    result = convertBytes(source, writer, settings, listener);
  }
  if (const Result<> closed = fs.close(output); !closed && result.writeError == 0) {
    result.writeError = errnoOf(closed.error());
  }
  // A reader that has gone away (head, a pager that was quit) wants no more:
  // end quietly, as Unix filters do, but not with success.
  if (result.writeError == EPIPE) return kExitFailure;
  if (shrank && result.writeError == 0) {
    diag << "railfix: error reading the input: the file became shorter while it was read\n";
    return kExitFailure;
  }
  return reportStreamResult(result, diag);
}

int reportStreamResult(const StreamResult& result, std::ostream& diag) {
  if (result.outOfMemory) {
    diag << "railfix: not enough memory to convert the netlist\n";
    return kExitFailure;
  }
  if (result.writeError != 0) {
    diag << "railfix: error writing the output: " << errnoText(result.writeError) << "\n";
    return kExitFailure;
  }
  if (result.readError != 0) {
    diag << "railfix: error reading the input: " << errnoText(result.readError) << "\n";
    return kExitFailure;
  }
  if (result.outcome.unterminated) {
    diag << "railfix: " << unterminatedReason(result.outcome.unterminatedLine) << "\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace railfix
