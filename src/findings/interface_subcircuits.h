#pragma once
// Finds the analog/digital interface subcircuits of a netlist. Since 4.05
// they take new parameters that the conversion does not add, so the user has
// to finish each one by hand, and needs its name and line to find it.
//
// A definition counts as an interface when its name begins with AtoD or DtoA
// (any case), the names the simulator's own bridge libraries give them, or
// when its body (up to its .ENDS, or a .END) holds a digital input or output
// device (N, O): those devices are what makes a subcircuit an interface,
// whatever it is called. Definitions do not nest here, as in the
// conversion: a .SUBCKT inside a body starts the next definition.

#include <string>
#include <vector>

#include "engine/conversion_observer.h"
#include "engine/statement_kind.h"
#include "reader/statement_buffer.h"

namespace railfix {

struct InterfaceSubcircuit {
  enum class Sign { Name, Device };

  std::string name;
  long inputLine = 0;       // the line of the .SUBCKT header in the file converted
  long outputLine = 0;      // the line on which the converted header begins
  Sign sign = Sign::Name;   // what made it one; Name when both do
  long openPinsBefore = 0;  // converted in pieces: as in ConversionPlace
};

class InterfaceSubcircuitFinder {
 public:
  // Every statement that is not a title, in order, its leading blanks
  // skipped, before its converter takes its tokens, with the kind the
  // conversion found for it; the lines are where it begins in the input and
  // in the output (only a .SUBCKT header's output line is kept: 0 will do
  // for any other statement).
  void statement(const StatementBuffer& statement, StatementKind kind, long inputLine, long outputLine,
                 long openPinsBefore = 0);

  // Converted in pieces: what a finder that heard the next piece alone
  // found. A piece may begin inside a definition: a digital device before
  // the piece's first .SUBCKT, .ENDS or .END belongs to the definition open
  // here, and the state at the piece's end is this finder's from then on.
  void absorb(const InterfaceSubcircuitFinder& piece, const PiecePlaces& places);

  // In the order of their headers.
  const std::vector<InterfaceSubcircuit>& found() const { return found_; }

 private:
  std::vector<InterfaceSubcircuit> found_;
  bool inBody_ = false;
  bool recorded_ = false;  // the definition in hand is in found_ already
  InterfaceSubcircuit header_;
  // A .SUBCKT, .ENDS or .END has been seen; before it a digital device was.
  bool boundarySeen_ = false;
  bool deviceBeforeBoundary_ = false;
};

}  // namespace railfix
