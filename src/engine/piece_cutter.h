#pragma once
// Where a netlist can be cut into pieces that convert apart from each other
// and still give, put together in order, the bytes of one conversion of the
// whole.
//
// A cut goes before a statement start: a line whose first character after
// the Blank characters (space, tab, parentheses, comma) is there and is not
// "+" (a blank line, with or without CR LF, belongs to the statement before
// it). A piece that starts there starts with a statement, like the netlist,
// but that statement must not be a title line, so never right after an .END.
// What else a piece needs to know of the netlist before it:
//  - in a circuit file, nothing: neither the calls seen (the registry) nor
//    whether a subcircuit is open changes an output byte there;
//  - in a library, whether a subcircuit definition is open at the cut
//    (inSubcircuit decides the power nodes of primitives and calls): right
//    before a .SUBCKT header nothing, since the header opens one itself, so
//    a library is cut there when a header stands near the piece size; else
//    the cutter follows the .SUBCKT and .ENDS statements of every line of
//    the piece to know it;
//  - in a library, also the calls seen since the last .END, for .SUBCKT
//    headers; those the piece's conversion leaves open and the writer
//    resolves in order (see piece_writer.h).
//
// The cutter reads each piece's bytes as they grow; it keeps its place, so
// bytes are looked at once however often it is asked.

#include <cstddef>
#include <string_view>

namespace railfix {

class PieceCutter {
 public:
  static constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

  explicit PieceCutter(bool libraryMode) : libraryMode_(libraryMode) {}

  // bytes: the current piece as far as it is read, from its first byte (the
  // input's start, or the last cut). Returns the first cut at or after
  // target (and after the piece's first byte) in the lines of bytes that are
  // complete (atEnd: bytes run to the end of the input, so the last line is
  // complete without a line feed), or kNoCut when there is none yet. After a
  // cut, the next call's bytes start at that cut.
  std::size_t findCut(std::string_view bytes, std::size_t target, bool atEnd);

  // For the piece that starts at the last cut: whether a subcircuit
  // definition is open there (library mode only; right before a .SUBCKT
  // header, true: what the header sets).
  bool inSubcircuitAtCut() const { return inSubcircuitAtCut_; }

 private:
  // How far past the target a library's search for a header goes before it
  // follows every statement of the piece instead (less for small pieces).
  static constexpr std::size_t kHeaderSearch = 64 * 1024;

  std::size_t search(std::string_view bytes, std::size_t target, bool atEnd, bool headersOnly,
                     std::size_t limit, bool& exhausted);
  std::size_t findLibraryCut(std::string_view bytes, std::size_t target, bool atEnd);
  void startNextPiece();

  bool libraryMode_;
  // The search's place in the current piece (a line start; 0 before the
  // first call), and the first line of the last statement before it.
  std::size_t searched_ = 0;
  bool previousExists_ = false;
  std::size_t previousLine_ = 0;
  // Library mode, following every statement: the place (a line start) and
  // the state of the conversion there, from the piece's start.
  bool fullScan_ = false;
  bool headerSeen_ = false;  // by the full scan, in this piece
  std::size_t scanned_ = 0;
  bool titleNext_ = true;  // the input's first statement is a title
  bool inSubcircuit_ = false;
  bool inSubcircuitAtCut_ = false;
};

// The part of a line that decides what it is: the text after its leading
// Blank characters, up to and including its line feed (if it has one).
// Empty for a blank line; a continuation line starts with "+".
std::string_view lineHead(std::string_view line);

}  // namespace railfix
