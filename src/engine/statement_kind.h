#pragma once
// The kinds of statement the conversion tells apart, as the dispatch of the
// conversion loop finds them (statementKind in conversion_loop.h): the
// statements that have a converter, and Copied for every other one, which
// is written unchanged. Whoever needs to know what a statement is (the
// diagnostics, the power-node check, the interface finder) tests its kind,
// never the converter it goes to.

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

}  // namespace railfix
