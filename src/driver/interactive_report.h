#pragma once
// What the interactive mode tells its user beyond the dialogue: a warning
// before converting a netlist that already has digital power nodes, and
// after the conversion a summary of the markers the output holds, so that
// the user knows which lines need a look before simulating. Neither changes
// the converted text; quiet mode says none of this.

#include <ostream>
#include <string>

#include "driver/marker_log.h"

namespace railfix {

// line: the input line of the first statement naming power nodes.
void writePowerNodeWarning(std::ostream& diag, long line);

// Nothing when the log is empty.
void writeMarkerSummary(std::ostream& diag, const MarkerLog& log, const std::string& fileName);

}  // namespace railfix
