#pragma once
// A file's diagnostics as the lines that compilers and linters print,
// "FILE:LINE: message", which editors (Emacs compilation mode, Vim quickfix)
// and CI logs turn into links: every marker as "FILE:LINE: MARKER", every
// warning as "FILE:LINE: warning: ...". Each line says what the user has to
// do; the texts are the ones the batch modes print.

#include <string>
#include <string_view>
#include <vector>

#include "findings/file_diagnostics.h"

namespace railfix {

// Which line a report names: of the converted file (--in-place, and the
// interactive mode), or of the file as it stands, where the statement
// begins (--check).
enum class LineSense { Output, Input };

// Which diagnostics a report lists. All: those of a file converted (or,
// checked, that would be). AboutTheFile: for every other file that was read
// through, only what holds of its bytes whatever is done with them, the
// whole-file warnings and the interface subcircuits; the markers and the
// text behind a comment are of a conversion nobody writes.
enum class DiagnosticScope { All, AboutTheFile };

struct DiagnosticLine {
  long line;
  std::string message;  // after "FILE:LINE: ", without a line feed
};

// In the order of their lines; on one line the file-wide warnings first,
// then an interface subcircuit's header, its markers, its comment warning.
// Markers and comment warnings that were counted and not kept close the
// list as one line each, with line 0.
std::vector<DiagnosticLine> diagnosticLines(const FileDiagnostics& diagnostics, LineSense sense,
                                            DiagnosticScope scope = DiagnosticScope::All);

// Why a conversion stopped at a quote, brace or bar that is never closed, in
// the statement that begins on input line line: the words every mode and
// the web page give after "railfix: " or the file's name.
std::string unterminatedReason(long line);

// One of diagnosticLines as a line of the report on fileName:
// "FILE:LINE: message\n", or "FILE: message\n" for one with no line (the
// count of those not kept).
std::string diagnosticText(std::string_view fileName, const DiagnosticLine& line);

}  // namespace railfix
