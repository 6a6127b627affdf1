#pragma once
// The conversion of one piece of a netlist cut by the PieceCutter, apart
// from the others: with its own reader over the piece's bytes, its own
// conversion state and its own output. What the piece cannot know of the
// netlist before it is left in the result for the writer, which puts the
// pieces together in order (piece_writer.h):
//  - the power pins of library .SUBCKT headers whose name no earlier call in
//    the piece registered (before the piece's first .END): their places;
//  - its input lines, so that the writer can name the line of an unclosed
//    expression in the whole;
//  - when the run has a listener, what a listener of the piece's own heard,
//    with places in the piece, for the writer to merge in order.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/subcircuit_name_registry.h"
#include "engine/conversion_observer.h"

namespace railfix {

struct PieceStart {
  bool libraryMode = false;
  bool crLf = false;          // the netlist's first line ends in CR LF: every line of the output does
  bool first = true;          // the piece starts the netlist (with its title)
  bool inSubcircuit = false;  // a subcircuit definition is open where the piece starts
};

struct PieceResult {
  struct DeferredPins {
    std::size_t offset;  // in output, where the pins go
    std::string subcircuitName;
  };

  std::string output;
  std::vector<DeferredPins> deferred;
  // The calls registered since the piece's last .END, or all of its calls
  // when it holds none.
  SubcircuitNameRegistry registry;
  bool sectionEnded = false;  // the piece holds an .END
  long inputLines = 0;        // physical lines of the piece
  bool unterminated = false;  // stopped at an unclosed expression, after writing the message
  long unterminatedLine = 0;  // the piece's line on which that statement begins
  bool outOfMemory = false;   // memory for the piece could not be had: output is incomplete
  // Set before the piece is converted, to hear it; null: nobody listens.
  std::unique_ptr<PieceListener> listener;

  void clear();  // all but the listener
};

// Converts bytes, which start at a statement start and end at a line end
// (or the input's end), into result.
void convertPiece(std::string_view bytes, const PieceStart& start, PieceResult& result);

}  // namespace railfix
