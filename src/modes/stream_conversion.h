#pragma once
// The conversion of one stream as a mode does it: the netlist from a
// descriptor to a descriptor, every failure told on one line of diag, and
// the exit status.

#include <ostream>

#include "engine/conversion_settings.h"

namespace railfix {

class ConversionListener;

// Converts the netlist read from inFd into outFd, and closes outFd. Every
// failure is reported on diag with one line; returns the exit status.
// When listener is set, it hears of every marker written, with its place.
int convertStream(int inFd, int outFd, const ConversionSettings& settings, std::ostream& diag,
                  ConversionListener* listener = nullptr);

// One line on diag for a conversion that failed; the exit status.
int reportStreamResult(const StreamResult& result, std::ostream& diag);

}  // namespace railfix
