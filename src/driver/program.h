#pragma once
// The program as a whole: the command line, the choice between quiet and
// interactive mode, the conversion of one stream and the exit status.

#include <ostream>
#include <string>
#include <vector>

#include "driver/conversion_engine.h"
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

// Converts the netlist read from inFd into outFd, and closes outFd. Every
// failure is reported on diag with one line; returns the exit status.
// When listener is set, it hears of every marker written, with its place.
int convertStream(int inFd, int outFd, const ConversionSettings& settings, std::ostream& diag,
                  ConversionListener* listener = nullptr);

// Runs the program on its command-line words (the program's name first).
int runProgram(std::vector<std::string> words);

}  // namespace railfix
