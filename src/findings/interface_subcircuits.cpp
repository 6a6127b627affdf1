/*
 * Follows the definition in hand from header to end and records it at most once, by its name or by
 * the first digital device in its body. Statements must come in file order, since each is judged
 * by the state the earlier ones left; absorb carries that state from piece to piece.
 */
#include "findings/interface_subcircuits.h"

#include "text/ascii.h"

namespace railfix {

namespace {

bool hasInterfaceName(std::string_view name) {
  return prefixEqualsIgnoreCase(name, "ATOD", 4) || prefixEqualsIgnoreCase(name, "DTOA", 4);
}

// The name as the header converter reads it: the token after the keyword.
std::string subcircuitName(const StatementBuffer& statement) {
  TokenCursor in = statement.peek();
  try {
    in.nextToken();
    return std::string(in.nextToken());
  } catch (const UnterminatedExpression&) {
    return {};  // the conversion ends on it
  }
}

}  // namespace

void InterfaceSubcircuitFinder::statement(const StatementBuffer& statement, StatementKind kind,
                                          long inputLine, long outputLine, long openPinsBefore) {
  const bool device = kind == StatementKind::DigitalInput || kind == StatementKind::DigitalOutput;
  if (kind == StatementKind::SubcircuitHeader || kind == StatementKind::SubcircuitEnd ||
      kind == StatementKind::End) {
    boundarySeen_ = true;
  } else if (device && !boundarySeen_) {
    // May belong to a definition opened in an earlier piece, which only absorb can tell.
    deviceBeforeBoundary_ = true;
  }
  if (kind == StatementKind::SubcircuitHeader) {
    inBody_ = true;
    header_ = {subcircuitName(statement), inputLine, outputLine, InterfaceSubcircuit::Sign::Name,
               openPinsBefore};
    recorded_ = hasInterfaceName(header_.name);
    if (recorded_) found_.push_back(header_);
  } else if (kind == StatementKind::SubcircuitEnd || kind == StatementKind::End) {
    inBody_ = false;
  } else if (inBody_ && !recorded_ && device) {
    header_.sign = InterfaceSubcircuit::Sign::Device;
    found_.push_back(header_);
    recorded_ = true;
  }
}

void InterfaceSubcircuitFinder::absorb(const InterfaceSubcircuitFinder& piece, const PiecePlaces& places) {
  auto placed = [&](InterfaceSubcircuit found) {
    found.outputLine = places.outputLine(found.outputLine, found.openPinsBefore);
    found.inputLine = places.inputLine(found.inputLine);
    // Already used for the output line above, so it must not count again.
    found.openPinsBefore = 0;
    return found;
  };
  // Comes before the piece's own findings are added, which keeps found_ in header order.
  if (inBody_ && !recorded_ && piece.deviceBeforeBoundary_) {
    header_.sign = InterfaceSubcircuit::Sign::Device;
    found_.push_back(header_);
    recorded_ = true;
  }
  for (const InterfaceSubcircuit& found : piece.found_) found_.push_back(placed(found));
  // A piece without a boundary leaves the open definition open. Otherwise its last header is taken
  // over with its lines placed in the whole, as a later piece may still record it.
  if (piece.boundarySeen_) {
    inBody_ = piece.inBody_;
    recorded_ = piece.recorded_;
    header_ = placed(piece.header_);
  }
}

}  // namespace railfix
