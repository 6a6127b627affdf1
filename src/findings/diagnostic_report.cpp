/*
 * Turns what a FileDiagnostics has gathered into report lines in the order of their line numbers,
 * and each of these into text. diagnosticLines collects ranked entries from the whole-file
 * warnings, the interface subcircuits and, with scope All, the markers and comment warnings, sorts
 * them, and then drops the ranks. The diagnostics are only read, so one object can be reported in
 * either line sense.
 */
#include "findings/diagnostic_report.h"

#include <algorithm>

namespace railfix {

namespace {

long lineOf(ConversionPlace place, LineSense sense) {
  return sense == LineSense::Output ? place.outputLine : place.inputLine;
}

std::string interfaceMessage(const InterfaceSubcircuit& subcircuit) {
  std::string message = "warning: interface subcircuit " + subcircuit.name;
  if (subcircuit.sign == InterfaceSubcircuit::Sign::Device)
    message += " (it holds digital input or output devices)";
  return message + " takes new parameters since 4.05 that railfix does not add; add them by hand";
}

// The order of the kinds on one line.
enum Rank { kFileWide, kInterface, kMarker, kComment };

struct RankedLine {
  DiagnosticLine line;
  Rank rank;
};

// The warnings about the whole file, on the line of its title.
void addFileWideWarnings(const FileDiagnostics& diagnostics, LineSense sense,
                         std::vector<RankedLine>& ranked) {
  const long firstLine = lineOf(diagnostics.firstLinePlace(), sense);
  if (diagnostics.oldMacLineEnds()) {
    ranked.push_back(
        {{firstLine,
          "warning: carriage returns but no line feeds (old Macintosh line ends): the whole file is one "
          "title line and nothing is converted; change its line ends to line feeds first"},
         kFileWide});
  }
  // Independent of the check above: a library with old Macintosh line ends whose text begins with
  // .SUBCKT gets both warnings, on the same line and with the same rank.
  switch (diagnostics.firstLine()) {
    case FileDiagnostics::FirstLine::Title:
      break;
    case FileDiagnostics::FirstLine::Subcircuit:
      ranked.push_back(
          {{firstLine,
            "warning: the first line is a .SUBCKT statement, copied as the title and not converted, so "
            "its primitives get the global power nodes; put a title line above it"},
           kFileWide});
      break;
    case FileDiagnostics::FirstLine::Model:
      ranked.push_back(
          {{firstLine,
            "warning: the first line is a .MODEL statement, copied as the title and not converted; "
            "put a title line above it"},
           kFileWide});
      break;
  }
}

// What the conversion wrote that the user has to look at: the markers and
// the text behind a comment, those kept.
void addConversionFindings(const FileDiagnostics& diagnostics, LineSense sense,
                           std::vector<RankedLine>& ranked) {
  for (const MarkerLog::KeptMarker& kept : diagnostics.markers().first()) {
    ranked.push_back(
        {{sense == LineSense::Output ? kept.outputLine : kept.inputLine, std::string(kept.marker)}, kMarker});
  }
  for (const ConversionPlace place : diagnostics.commentWarnings()) {
    ranked.push_back({{lineOf(place, sense),
                       "warning: converted text behind a comment on this line; the simulator ignores it"},
                      kComment});
  }
}

// One line with no line number for each kind of which more were counted
// than kept.
void addNotListed(const FileDiagnostics& diagnostics, std::vector<DiagnosticLine>& lines) {
  // The size is cast so that the subtraction stays signed. With 12 markers counted and 10 kept,
  // the line says "2 more markers"; with all kept the difference is 0 and no line is added.
  const long markersLeft =
      diagnostics.markers().count() - static_cast<long>(diagnostics.markers().first().size());
  if (markersLeft > 0) lines.push_back({0, std::to_string(markersLeft) + " more markers"});
  const long commentsLeft =
      diagnostics.commentWarningCount() - static_cast<long>(diagnostics.commentWarnings().size());
  if (commentsLeft > 0) {
    lines.push_back(
        {0, std::to_string(commentsLeft) + " more lines with converted text behind a comment not listed"});
  }
}

}  // namespace

std::vector<DiagnosticLine> diagnosticLines(const FileDiagnostics& diagnostics, LineSense sense,
                                            DiagnosticScope scope) {
  std::vector<RankedLine> ranked;
  addFileWideWarnings(diagnostics, sense, ranked);
  for (const InterfaceSubcircuit& subcircuit : diagnostics.interfaceSubcircuits()) {
    const long line = sense == LineSense::Output ? subcircuit.outputLine : subcircuit.inputLine;
    ranked.push_back({{line, interfaceMessage(subcircuit)}, kInterface});
  }
  const bool conversionToo = scope == DiagnosticScope::All;
  if (conversionToo) addConversionFindings(diagnostics, sense, ranked);
  std::stable_sort(ranked.begin(), ranked.end(), [](const RankedLine& a, const RankedLine& b) {
    return a.line.line != b.line.line ? a.line.line < b.line.line : a.rank < b.rank;
  });

  std::vector<DiagnosticLine> lines;
  // Two more than the ranked lines, since addNotListed appends at most one line for markers and
  // one for comments.
  lines.reserve(ranked.size() + 2);
  for (RankedLine& r : ranked) lines.push_back(std::move(r.line));
  if (conversionToo) addNotListed(diagnostics, lines);
  return lines;
}

std::string diagnosticText(std::string_view fileName, const DiagnosticLine& line) {
  std::string text(fileName);
  text += ':';
  if (line.line > 0) text += std::to_string(line.line) + ':';
  text += ' ';
  text += line.message;
  text += '\n';
  return text;
}

std::string unterminatedReason(long line) {
  return "a quoted string or an expression in braces or bars is not closed in the statement that begins on "
         "line " +
         std::to_string(line);
}

}  // namespace railfix
