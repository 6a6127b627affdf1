#pragma once
// What the interactive mode tells its user beyond the dialogue: a warning
// before converting a netlist that already has digital power nodes; after
// the conversion a summary of the markers the output holds and of what the
// conversion could not do right (interface subcircuits to finish by hand,
// converted text behind comments, a first line that is no title, old
// Macintosh line ends), so that the user knows which lines need a look
// before simulating, their lines those of the converted file; and, when the
// conversion in place fails, what failed and where the user's files are.
// None of this changes the converted text; quiet mode says none of it.

#include <ostream>
#include <string>

#include "files/in_place_conversion.h"
#include "findings/file_diagnostics.h"
#include "findings/marker_log.h"

namespace railfix {

// line: the input line of the first statement that carries already the
// power nodes the conversion gives it.
void writePowerNodeWarning(std::ostream& diag, long line);

// Nothing when the log is empty.
void writeMarkerSummary(std::ostream& diag, const MarkerLog& log, const std::string& fileName);

// A step of the conversion in place failed: the dialogue's message where
// there is one for it, one line with the call and its reason, and, once the
// conversion had begun, where the files are.
void writeInPlaceFailure(std::ostream& diag, const InPlaceConversion& conversion,
                         const InPlaceFailure& failure);

// Where the files are now, as one line.
void writeWhereTheFilesAre(std::ostream& diag, const InPlaceConversion& conversion);

// After the marker summary: the interface subcircuits, a kind that the
// content contradicts (libraryMode: the answer to the library question),
// the lines with text behind a comment, and the warnings about the first
// line. Nothing when there is none of them.
void writeConversionWarnings(std::ostream& diag, const FileDiagnostics& diagnostics,
                             const std::string& fileName, bool libraryMode);

}  // namespace railfix
