#pragma once
// The kinds of statement the conversion tells apart, and how a statement's
// text tells its kind: the statements that have a converter, and Copied for
// every other one, which is written unchanged. Whoever needs to know what a
// statement is (the conversion loop, the piece cutter, the diagnostics, the
// power-node check, the interface finder) asks statementKind, never the
// converter it goes to.

#include <string_view>

#include "text/ascii.h"

namespace railfix {

enum class StatementKind : unsigned char {
  Copied,            // no converter: written as it stands
  SubcircuitHeader,  // .SUBCKT
  SubcircuitEnd,     // .ENDS
  End,               // .END, the end of a circuit section
  Model,             // .MODEL
  DigitalInput,      // N
  DigitalOutput,     // O
  Primitive,         // U
  SubcircuitCall,    // X
};

// .END, and any word that begins with it (.ENDX) except .ENDS, which closes
// a subcircuit definition instead. text starts at the statement's first
// non-blank character.
inline bool isSectionEnd(std::string_view text) {
  // The first two tests settle nearly every statement: it runs on each one.
  return text.size() >= 4 && text[0] == '.' && upperAscii(text[1]) == 'E' &&
         prefixEqualsIgnoreCase(text, ".END", 4) && !prefixEqualsIgnoreCase(text, ".ENDS", 5);
}

// The kind of a statement that is no title, chosen by its first character
// (and for dot commands by the keyword); statement starts at its first
// non-blank character. Inline: the conversion loop asks it once for every
// statement, and pays no call for the many copied unchanged.
[[gnu::always_inline]] inline StatementKind statementKind(std::string_view statement) {
  if (statement.empty()) return StatementKind::Copied;
  switch (statement[0]) {
    case '.':
      // The keyword's first letter leaves one or two to compare, so that the
      // many dot commands copied unchanged (.PROBE, .TRAN) cost one test.
      // .ENDSX counts as .ENDS; isSectionEnd leaves .ENDS out and takes .ENDX.
      switch (statement.size() > 1 ? upperAscii(statement[1]) : '\0') {
        case 'S':
          return prefixEqualsIgnoreCase(statement, ".SUBCKT", 7) ? StatementKind::SubcircuitHeader
                                                                 : StatementKind::Copied;
        case 'M':
          return prefixEqualsIgnoreCase(statement, ".MODEL", 6) ? StatementKind::Model
                                                                : StatementKind::Copied;
        case 'E':
          if (prefixEqualsIgnoreCase(statement, ".ENDS", 5)) return StatementKind::SubcircuitEnd;
          return isSectionEnd(statement) ? StatementKind::End : StatementKind::Copied;
        default:
          return StatementKind::Copied;
      }
    case 'N':
    case 'n':
      return StatementKind::DigitalInput;
    case 'O':
    case 'o':
      return StatementKind::DigitalOutput;
    case 'U':
    case 'u':
      return StatementKind::Primitive;
    case 'X':
    case 'x':
      return StatementKind::SubcircuitCall;
    default:
      return StatementKind::Copied;
  }
}

}  // namespace railfix
