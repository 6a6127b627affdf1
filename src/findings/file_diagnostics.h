#pragma once
// Everything one conversion run finds worth telling about one file, gathered
// while the file is converted, for the interactive mode's summary and the
// per-file reports of the batch modes:
// - the markers of unexpected syntax that the output holds;
// - converted text written behind a comment on the same output line, where
//   the simulator ignores it;
// - the interface subcircuits, which take new parameters since 4.05 that the
//   conversion does not add;
// - a library whose first line is a .SUBCKT or .MODEL statement, which is
//   copied as the title and not converted;
// - an input with carriage returns but no line feeds (old Macintosh line
//   ends), which is one title line and converts to nothing;
// - the tally of the statements that get power nodes and of those that
//   carry them already, from which the file's class follows;
// - what the statements say of the file's kind, circuit or library
//   (netlist_kind.h).
// Nothing here changes a converted byte.
//
// Use, once per file and conversion run:
//
//   FileDiagnostics diagnostics;   // keeps every marker and warning
//   ... convert the file with &diagnostics as the ConversionListener ...
//   FileClass c = classifyFile(diagnostics.tally(), bytesChanged);
//   for (const DiagnosticLine& line : diagnosticLines(diagnostics, LineSense::Output))
//     report += diagnosticText(fileName, line);
//
// It is the listener of the conversion (convertBytes, and the observer of
// each pass that engine/conversion_pass.h sets up), so it fills as the file
// is converted; after a run that failed part-way it holds what was found up
// to there. Converted in pieces, each piece is heard by a FileDiagnostics of
// its own, merged in order (pieceListener, mergePiece). Every place is kept in both senses (ConversionPlace):
// output lines for a report on the converted file (--in-place, the
// interactive mode), input lines for a report on the file as it stands
// (--check). diagnostic_report.h turns it into FILE:LINE: lines.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/conversion_observer.h"
#include "findings/conversion_tally.h"
#include "findings/interface_subcircuits.h"
#include "findings/marker_log.h"
#include "findings/netlist_kind.h"

namespace railfix {

class FileDiagnostics final : public PieceListener {
 public:
  static constexpr std::size_t kKeepAll = SIZE_MAX;

  // What the first line of a library is, when it should have been a title.
  enum class FirstLine { Title, Subcircuit, Model };

  // kept: how many markers and how many comment warnings are kept with
  // their places; all are counted.
  explicit FileDiagnostics(std::size_t kept = kKeepAll) : markers_(kept), keptComments_(kept) {}

  const MarkerLog& markers() const { return markers_; }
  // The places of text behind a comment, one per output line.
  const std::vector<ConversionPlace>& commentWarnings() const { return comments_; }
  long commentWarningCount() const { return commentCount_; }
  // In the order of their headers.
  const std::vector<InterfaceSubcircuit>& interfaceSubcircuits() const { return interfaces_.found(); }
  // Title unless the file is a library whose first line is a .SUBCKT or
  // .MODEL statement.
  FirstLine firstLine() const { return firstLine_; }
  // Where the first statement, the title line, stands: line 1 of the output,
  // and of the input unless blank lines come first.
  ConversionPlace firstLinePlace() const { return firstLinePlace_; }
  // The whole input was one title line holding carriage returns and no line
  // feed at all: old Macintosh line ends, and nothing converted.
  bool oldMacLineEnds() const { return statements_ == 1 && carriageReturnsOnly_; }
  const ConversionTally& tally() const { return tally_; }
  const KindSurvey& kindSurvey() const { return kindSurvey_; }

  // Whether any of the above but the tally is there: a marker, a warning or
  // an interface subcircuit, each something the user has to look at.
  bool needsAttention() const;

  // From now on, every statement that carries its power nodes already is
  // kept as it is written (--force on a partly converted file): only the
  // others are converted.
  void keepConverted() { keepsConverted_ = true; }

  void marker(std::string_view text, ConversionPlace place) override { markers_.marker(text, place); }
  void statement(const ObservedStatement& statement) override;
  // A copied statement tells only the kind survey of a device, and only
  // until it has the first ones (KindSurvey::firstDevicesFound).
  bool hearsCopiedStatements() const override { return !kindSurvey_.firstDevicesFound(hearsOnePiece_); }
  bool keepsAsWritten() const override { return keepsThis_; }
  void textBehindComment(ConversionPlace place) override;
  void openPinsBehindComment(ConversionPlace place) override;
  // Converted in pieces, each piece is heard by diagnostics of its own that
  // keep as many markers and warnings as these, and merged in order: the
  // first ones of the whole are among the first ones of the pieces, so a
  // piece keeps no more than it holds, and no more than the cap.
  std::unique_ptr<PieceListener> pieceListener() const override;
  void mergePiece(const PieceListener& piece, const PiecePlaces& places) override;

 private:
  MarkerLog markers_;
  std::size_t keptComments_;
  long commentCount_ = 0;
  std::vector<ConversionPlace> comments_;
  // Heard as one piece: the comment warnings kept, and every one of open
  // pins behind a comment, which the pins' form decides, in order.
  struct PieceComment {
    ConversionPlace place;
    bool ifOrdinaryPins;
  };
  bool hearsOnePiece_ = false;
  std::vector<PieceComment> pieceComments_;
  std::size_t keptPieceComments_ = 0;
  InterfaceSubcircuitFinder interfaces_;
  ConversionTally tally_;
  KindSurvey kindSurvey_;
  long statements_ = 0;
  FirstLine firstLine_ = FirstLine::Title;
  ConversionPlace firstLinePlace_{0, 0};
  bool carriageReturnsOnly_ = false;
  bool keepsConverted_ = false;
  bool keepsThis_ = false;  // the statement heard last is kept as written
};

}  // namespace railfix
