#pragma once
// The conversion of one stream as a mode does it: the netlist from an open
// file to an open file, every failure told on one line of diag, and the exit
// status.

#include <ostream>

#include "engine/conversion_settings.h"
#include "files/file_system.h"

namespace railfix {

class ConversionListener;

// Converts the netlist read from input into output, and closes output.
// Every failure is reported on diag with one line; returns the exit status.
// When listener is set, it hears of every marker written, with its place.
int convertStream(FileSystem& fs, FileHandle input, FileHandle output, const ConversionSettings& settings,
                  std::ostream& diag, ConversionListener* listener = nullptr);

// One line on diag for a conversion that failed; the exit status.
int reportStreamResult(const StreamResult& result, std::ostream& diag);

}  // namespace railfix
