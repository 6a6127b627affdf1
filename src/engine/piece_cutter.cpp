#include "engine/piece_cutter.h"

#include <algorithm>
#include <cstring>

#include "engine/statement_kind.h"
#include "reader/char_class.h"

namespace railfix {

namespace {

// The end of the line that starts at start (just past its line feed), or
// npos when bytes end first.
std::size_t lineEnd(std::string_view bytes, std::size_t start) {
  const void* lf = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
  if (lf == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
}

bool isStatementStart(std::string_view head) { return !head.empty() && head[0] != '+'; }

}  // namespace

std::string_view lineHead(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] != '\n' && isBlank(line[i])) ++i;
  line.remove_prefix(i);
  // Nothing but blanks, and a line end: the reader makes a CR LF end a line
  // feed before it looks.
  if (line.empty() || line[0] == '\n' || (line[0] == '\r' && line.size() == 2 && line[1] == '\n')) return {};
  return line;
}

std::size_t PieceCutter::findCut(std::string_view bytes, std::size_t target, bool atEnd) {
  if (target == 0) target = 1;  // a piece is never empty
  std::size_t cut = kNoCut;
  if (!libraryMode_) {
    bool exhausted = false;
    cut = search(bytes, target, atEnd, false, std::string_view::npos, exhausted);
  } else {
    cut = findLibraryCut(bytes, target, atEnd);
  }
  if (cut != kNoCut) startNextPiece();
  return cut;
}

void PieceCutter::startNextPiece() {
  searched_ = 0;
  scanned_ = 0;
  // A piece with no header near its end is likely followed by another: that
  // one follows every statement at once, unless this one met a header.
  fullScan_ = fullScan_ && !headerSeen_;
  headerSeen_ = false;
  titleNext_ = false;  // a cut is never before a title
  inSubcircuit_ = inSubcircuitAtCut_;
}

// The first statement start at or after target (a .SUBCKT header, when
// headersOnly) whose statement before it is no .END, which would make it a
// title. The statement before is found by looking back from the first
// candidate, so only the lines around the cut are read; a search that runs
// out of bytes goes on from where it stopped when the piece has grown.
// exhausted: the search has passed limit, or the end of the input, in vain.
std::size_t PieceCutter::search(std::string_view bytes, std::size_t target, bool atEnd, bool headersOnly,
                                std::size_t limit, bool& exhausted) {
  exhausted = false;
  std::size_t start = searched_;
  if (start == 0) {
    if (target > bytes.size()) return kNoCut;
    // The first line start at or after target.
    start = target;
    if (bytes[start - 1] != '\n') {
      start = lineEnd(bytes, start);
      if (start == std::string_view::npos) return kNoCut;
    }
    // The head of the statement before it, back over blank and continuation
    // lines; none when it is the input's first statement.
    previousExists_ = false;
    std::size_t lineStart = start;
    while (lineStart > 0 && !previousExists_) {
      const std::size_t lineStop = lineStart;
      lineStart = lineStop - 1;  // the line feed that ends the line before
      while (lineStart > 0 && bytes[lineStart - 1] != '\n') --lineStart;
      if (isStatementStart(lineHead(bytes.substr(lineStart, lineStop - lineStart)))) {
        previousExists_ = true;
        previousLine_ = lineStart;
      }
    }
  }
  while (start < bytes.size()) {
    if (start > limit) {
      exhausted = true;
      break;
    }
    std::size_t end = lineEnd(bytes, start);
    if (end == std::string_view::npos) {
      if (!atEnd) break;
      end = bytes.size();
    }
    const std::string_view head = lineHead(bytes.substr(start, end - start));
    if (isStatementStart(head)) {
      // A statement with none before it is the input's first, its title.
      if (previousExists_ && !isSectionEnd(lineHead(bytes.substr(previousLine_))) &&
          (!headersOnly || statementKind(head) == StatementKind::SubcircuitHeader)) {
        return start;
      }
      previousExists_ = true;
      previousLine_ = start;
    }
    start = end;
  }
  if (start >= bytes.size() && atEnd) exhausted = true;
  searched_ = start;
  return kNoCut;
}

// A library: a cut right before a .SUBCKT header needs nothing of the
// statements before it (the header opens its subcircuit itself), so the cut
// goes there when one stands near target. Otherwise (a library of few and
// long subcircuits, or of none) every statement from the piece's start is
// followed, for the state at the cut, and the cut is the first statement
// start at or after target that is no title.
std::size_t PieceCutter::findLibraryCut(std::string_view bytes, std::size_t target, bool atEnd) {
  if (!fullScan_) {
    bool exhausted = false;
    const std::size_t window = std::min(kHeaderSearch, 16 * target + 256);
    const std::size_t cut = search(bytes, target, atEnd, true, target + window, exhausted);
    if (cut != kNoCut) {
      inSubcircuitAtCut_ = true;  // what the header sets
      return cut;
    }
    if (!exhausted) return kNoCut;
    fullScan_ = true;
  }
  while (scanned_ < bytes.size()) {
    std::size_t end = lineEnd(bytes, scanned_);
    if (end == std::string_view::npos) {
      if (!atEnd) return kNoCut;
      end = bytes.size();
    }
    const std::string_view head = lineHead(bytes.substr(scanned_, end - scanned_));
    if (isStatementStart(head)) {
      const bool isTitle = titleNext_;
      if (!isTitle && scanned_ >= target && scanned_ > 0) {
        inSubcircuitAtCut_ = inSubcircuit_;
        return scanned_;
      }
      titleNext_ = false;
      if (!isTitle) {
        const StatementKind kind = statementKind(head);
        if (kind == StatementKind::SubcircuitHeader) inSubcircuit_ = headerSeen_ = true;
        if (kind == StatementKind::SubcircuitEnd) inSubcircuit_ = false;
        titleNext_ = isSectionEnd(head);
      }
    }
    scanned_ = end;
  }
  return kNoCut;
}

}  // namespace railfix
