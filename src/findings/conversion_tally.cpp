/*
 * Sums up, statement by statement, how far a file has had its conversion, and derives the file's
 * class from the sums. Each check goes through add; where a file is handled in pieces, each piece
 * fills a tally of its own and absorb joins them in input order. Classification reads only the
 * finished counts.
 */
#include "findings/conversion_tally.h"

#include <utility>

namespace railfix {

void ConversionTally::add(const PowerNodeCheck& check, long inputLine) {
  // Counted before the return below, so that statements given no nodes are included.
  if (check.writtenForm) ++written;
  if (check.nodes == PowerNodes::NotGiven) return;
  ++powered;
  const bool present = check.nodes == PowerNodes::Present;
  if (present) ++converted;
  StatementMention& first = present ? firstConverted : firstToConvert;
  if (first.inputLine == 0) first = {inputLine, check.kind, std::string(check.name)};
}

void ConversionTally::absorb(const ConversionTally& piece, long linesBefore) {
  powered += piece.powered;
  converted += piece.converted;
  written += piece.written;
  for (auto [mine, theirs] : {std::pair{&firstConverted, &piece.firstConverted},
                              std::pair{&firstToConvert, &piece.firstToConvert}}) {
    if (mine->inputLine != 0 || theirs->inputLine == 0) continue;
    *mine = *theirs;
    mine->inputLine += linesBefore;
  }
}

FileClass classifyFile(const ConversionTally& tally, bool bytesChanged) {
  // Nothing to power, and laid out anew where the conversion wrote a form
  // that reads differently again: the conversion's output.
  if (tally.powered == 0 && bytesChanged && tally.written > 0) return FileClass::Converted;
  if (tally.powered == 0) return bytesChanged ? FileClass::LayoutOnly : FileClass::Unchanged;
  // Of 4 powered statements, 4 converted give Converted, 1 to 3 PartlyConverted and 0 ToConvert,
  // whether or not the bytes changed.
  if (tally.converted == tally.powered) return FileClass::Converted;
  return tally.converted == 0 ? FileClass::ToConvert : FileClass::PartlyConverted;
}

std::string_view fileClassName(FileClass fileClass) {
  switch (fileClass) {
    case FileClass::Converted:
      return "converted";
    case FileClass::PartlyConverted:
      return "partly converted";
    case FileClass::ToConvert:
      return "to convert";
    case FileClass::LayoutOnly:
      return "layout only";
    case FileClass::Unchanged:
      return "unchanged";
  }
  return {};
}

std::string_view poweredKindName(PoweredKind kind) {
  switch (kind) {
    case PoweredKind::Primitive:
      return "primitive";
    case PoweredKind::Call:
      return "call";
    case PoweredKind::SubcircuitHeader:
      return "subcircuit";
    case PoweredKind::None:
      break;
  }
  return {};
}

}  // namespace railfix
