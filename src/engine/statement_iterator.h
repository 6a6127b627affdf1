#pragma once
// The statements of a netlist in the order every pass over it needs them,
// told apart the way the netlist's structure says: the first statement of
// each circuit section is its title line, anything else is a statement
// whose kind its text gives, and a section ends with .END. The iterator does
// the scanning; the conversion loop decides what to do with each statement.
// (The piece cutter follows the same structure line by line, with
// isSectionEnd and statementKind, without reading statements whole.)

#include <array>
#include <string_view>

#include "engine/statement_kind.h"
#include "reader/statement_buffer.h"
#include "reader/statement_reader.h"

namespace railfix {

class StatementIterator {
 public:
  // Reads what stands before the first real line of the netlist, which no
  // pass looks at; after that reader.firstLineEndsInCrLf() is known.
  // startsWithTitle: false for a reader that starts in the middle of a
  // section (one piece of a netlist cut at a statement that is no title).
  explicit StatementIterator(StatementReader& reader, bool startsWithTitle = true);
  StatementIterator(const StatementIterator&) = delete;
  StatementIterator& operator=(const StatementIterator&) = delete;

  // Moves to the next statement; false when the input is exhausted. Inline:
  // it runs once for every statement, around the reader's own call.
  bool next() {
    if (!reader_.readStatement(statement_)) return false;
    isTitle_ = titleNext_;
    titleNext_ = false;
    if (!isTitle_) {
      statement_.stripLeadingBlanks();
      titleNext_ = isSectionEnd(statement_.rest());
    }
    return true;
  }

  // For a statement that is not a title: joins to it the statements after
  // it that the reader can join (StatementReader::joinPlainStatements), for
  // a pass that copies them all unchanged. None of them is a title or ends
  // a section: joins must be false for ".".
  void joinFollowing(const std::array<bool, 256>& joins) { reader_.joinPlainStatements(statement_, joins); }

  // The statement moved to. A title line is left as read (whole()); any
  // other statement has its leading blanks skipped, so that rest() starts
  // with its first character.
  StatementBuffer& statement() { return statement_; }
  bool isTitle() const { return isTitle_; }
  // The input line on which the statement begins (from 1).
  long line() const { return reader_.statementLine(); }

 private:
  StatementReader& reader_;
  StatementBuffer statement_;
  bool isTitle_ = false;
  bool titleNext_;  // the netlist, and each section after .END, opens with a title
};

}  // namespace railfix
