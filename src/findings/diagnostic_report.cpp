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

}  // namespace

std::vector<DiagnosticLine> diagnosticLines(const FileDiagnostics& diagnostics, LineSense sense,
                                            DiagnosticScope scope) {
  struct Ranked {
    DiagnosticLine line;
    Rank rank;
  };
  std::vector<Ranked> ranked;
  const long firstLine = lineOf(diagnostics.firstLinePlace(), sense);
  if (diagnostics.oldMacLineEnds()) {
    ranked.push_back(
        {{firstLine,
          "warning: carriage returns but no line feeds (old Macintosh line ends): the whole file is one "
          "title line and nothing is converted; change its line ends to line feeds first"},
         kFileWide});
  }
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
  for (const InterfaceSubcircuit& subcircuit : diagnostics.interfaceSubcircuits()) {
    const long line = sense == LineSense::Output ? subcircuit.outputLine : subcircuit.inputLine;
    ranked.push_back({{line, interfaceMessage(subcircuit)}, kInterface});
  }
  const bool conversionToo = scope == DiagnosticScope::All;
  if (conversionToo) {
    for (const MarkerLog::Entry& entry : diagnostics.markers().first()) {
      ranked.push_back(
          {{sense == LineSense::Output ? entry.line : entry.inputLine, std::string(entry.marker)}, kMarker});
    }
    for (const ConversionPlace place : diagnostics.commentWarnings()) {
      ranked.push_back({{lineOf(place, sense),
                         "warning: converted text behind a comment on this line; the simulator ignores it"},
                        kComment});
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.line.line != b.line.line ? a.line.line < b.line.line : a.rank < b.rank;
  });

  std::vector<DiagnosticLine> lines;
  lines.reserve(ranked.size() + 2);
  for (Ranked& r : ranked) lines.push_back(std::move(r.line));
  if (!conversionToo) return lines;
  const long markersLeft =
      diagnostics.markers().count() - static_cast<long>(diagnostics.markers().first().size());
  if (markersLeft > 0) lines.push_back({0, std::to_string(markersLeft) + " more markers not listed"});
  const long commentsLeft =
      diagnostics.commentWarningCount() - static_cast<long>(diagnostics.commentWarnings().size());
  if (commentsLeft > 0) {
    lines.push_back(
        {0, std::to_string(commentsLeft) + " more lines with converted text behind a comment not listed"});
  }
  return lines;
}

void writeDiagnostics(std::ostream& out, std::string_view fileName, const FileDiagnostics& diagnostics,
                      LineSense sense) {
  for (const DiagnosticLine& line : diagnosticLines(diagnostics, sense)) {
    out << fileName << ':';
    if (line.line > 0) out << line.line << ':';
    out << ' ' << line.message << '\n';
  }
}

std::string unterminatedReason(long line) {
  return "a quoted string or an expression in braces or bars is not closed in the statement that begins on "
         "line " +
         std::to_string(line);
}

}  // namespace railfix
