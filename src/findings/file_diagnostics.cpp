#include "findings/file_diagnostics.h"

#include "convert/conversion_state.h"
#include "findings/converted_statement.h"

namespace railfix {

bool FileDiagnostics::needsAttention() const {
  return markers_.count() > 0 || commentCount_ > 0 || !interfaces_.found().empty() ||
         firstLine_ != FirstLine::Title || oldMacLineEnds();
}

void FileDiagnostics::statement(const ObservedStatement& statement) {
  ++statements_;
  keepsThis_ = false;
  const bool library = statement.state().libraryMode;
  const StatementBuffer& buffer = statement.buffer();
  kindSurvey_.statement(statement.title() ? buffer.whole() : buffer.rest(), statement.title(),
                        statement.inputLine());
  if (statement.title()) {
    if (statements_ > 1) return;
    const std::string_view text = statement.buffer().whole();
    firstLinePlace_ = statement.place();
    // Old Macintosh line ends: carriage returns and not one line feed, in
    // the title nor in blank lines before it (which move it off line 1).
    carriageReturnsOnly_ = text.find('\r') != std::string_view::npos &&
                           text.find('\n') == std::string_view::npos && firstLinePlace_.inputLine <= 1;
    if (!library) return;
    // A library rarely has a title, but its first line is taken as one all
    // the same: a .SUBCKT there is copied and not converted, and its
    // primitives then get the global nodes, as outside any subcircuit.
    const StatementKind kind = statementKind(text.substr(leadingBlankCount(text)));
    if (kind == StatementKind::SubcircuitHeader) firstLine_ = FirstLine::Subcircuit;
    if (kind == StatementKind::Model) firstLine_ = FirstLine::Model;
    return;
  }
  const StatementKind kind = statement.kind();
  if (kind == StatementKind::Copied) return;  // copied unchanged: nothing to tell
  const long inputLine = statement.inputLine();
  const PowerNodeCheck check = checkPowerNodes(statement.buffer(), kind, library);
  tally_.add(check, inputLine);
  keepsThis_ = keepsConverted_ && check.nodes == PowerNodes::Present;
  // Counting output lines costs: only for the headers, which a report may name.
  const ConversionPlace header =
      kind == StatementKind::SubcircuitHeader ? statement.place() : ConversionPlace{0, inputLine};
  interfaces_.statement(statement.buffer(), kind, inputLine, header.outputLine, header.openPinsBefore);
}

std::unique_ptr<PieceListener> FileDiagnostics::pieceListener() const {
  auto piece = std::make_unique<FileDiagnostics>(keptComments_);
  piece->hearsOnePiece_ = true;
  piece->keepsConverted_ = keepsConverted_;
  return piece;
}

void FileDiagnostics::mergePiece(const PieceListener& heard, const PiecePlaces& places) {
  // A downcast the types cannot check: the engine knows the listener of a
  // piece only as a PieceListener, but it merges into each listener only
  // what that listener's own pieceListener() made (parallel_conversion.cpp),
  // and ours makes a FileDiagnostics.
  const auto& piece = static_cast<const FileDiagnostics&>(heard);
  markers_.absorb(piece.markers_, places);
  commentCount_ += piece.commentCount_;
  for (const PieceComment& comment : piece.pieceComments_) {
    if (comment.ifOrdinaryPins) {
      if (!places.ordinaryPins(comment.place.openPinsBefore)) continue;
      ++commentCount_;
    }
    if (comments_.size() < keptComments_) comments_.push_back(places.place(comment.place));
  }
  interfaces_.absorb(piece.interfaces_, places);
  tally_.absorb(piece.tally_, places.inputLinesBefore);
  kindSurvey_.absorb(piece.kindSurvey_, places.inputLinesBefore);
  // The title, and what it tells, is the first piece's.
  if (statements_ == 0 && piece.statements_ > 0) {
    firstLine_ = piece.firstLine_;
    firstLinePlace_ = places.place(piece.firstLinePlace_);
    carriageReturnsOnly_ = piece.carriageReturnsOnly_;
  }
  statements_ += piece.statements_;
}

void FileDiagnostics::textBehindComment(ConversionPlace place) {
  ++commentCount_;
  if (hearsOnePiece_) {
    if (keptPieceComments_ < keptComments_) {
      ++keptPieceComments_;
      pieceComments_.push_back({place, false});
    }
  } else if (comments_.size() < keptComments_) {
    comments_.push_back(place);
  }
}

void FileDiagnostics::openPinsBehindComment(ConversionPlace place) {
  if (hearsOnePiece_) pieceComments_.push_back({place, true});
}

}  // namespace railfix
