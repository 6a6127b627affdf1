#include "modes/stream_conversion.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/conversion_engine.h"
#include "files/file_system.h"
#include "findings/diagnostic_report.h"
#include "modes/exit_status.h"

namespace railfix {

int convertStream(int inFd, int outFd, const ConversionSettings& settings, std::ostream& diag,
                  ConversionListener* listener) {
  FdWriter writer(outFd);
  StreamResult result;
  bool shrank = false;
  struct stat info;
  const off_t offset = ::fstat(inFd, &info) == 0 && S_ISREG(info.st_mode) ? ::lseek(inFd, 0, SEEK_CUR) : -1;
  if (offset >= 0) {
    // A regular file is read at explicit offsets, which tells a file cut
    // short while it is read from its end.
    FileRangeSource source(inFd, offset, info.st_size);
    result = convertBytes(source, writer, settings, listener);
    shrank = source.shrank();
  } else {
    FdSource source(inFd);
    result = convertBytes(source, writer, settings, listener);
  }
  if (::close(outFd) != 0 && result.writeError == 0) result.writeError = errno;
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
  if (result.writeError != 0) {
    diag << "railfix: error writing the output: " << std::strerror(result.writeError) << "\n";
    return kExitFailure;
  }
  if (result.readError != 0) {
    diag << "railfix: error reading the input: " << std::strerror(result.readError) << "\n";
    return kExitFailure;
  }
  if (result.outcome.unterminated) {
    diag << "railfix: " << unterminatedReason(result.outcome.unterminatedLine) << "\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace railfix
