#pragma once
// The program as a whole: the command line, the choice between quiet and
// interactive mode, the conversion of one stream and the exit status.

#include <ostream>
#include <string>
#include <vector>

#include "driver/conversion_loop.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;
class ByteSource;
class ByteWriter;

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the input or output failed, or the netlist could not be converted
constexpr int kExitUsage = 2;    // the command line was wrong

extern const char* const kUsageText;

// How a conversion of one stream went.
struct StreamResult {
  ConversionOutcome outcome;
  int writeError = 0;  // errno of the first failed write or flush of the output
  int readError = 0;   // errno of a failed read of the input
};

// Converts everything source delivers into writer and flushes it; closing
// the output is the caller's. listener, when set, hears of every marker with
// its place.
StreamResult convertBytes(ByteSource& source, ByteWriter& writer, bool libraryMode,
                          ConversionListener* listener);

// For a conversion that failed, one line on diag that says why; the exit
// status.
int reportStreamResult(const StreamResult& result, std::ostream& diag);

// Converts the netlist read from inFd into outFd, and closes outFd. Every
// failure is reported on diag with one line; returns the exit status.
// When listener is set, it hears of every marker written, with its place.
int convertStream(int inFd, int outFd, bool libraryMode, std::ostream& diag,
                  ConversionListener* listener = nullptr);

// Runs the program on its command-line words (the program's name first).
int runProgram(std::vector<std::string> words);

}  // namespace railfix
