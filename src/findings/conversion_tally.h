#pragma once
// Which files are converted already, decided per statement: the tally of
// one file's statements that the conversion gives power nodes, how many of
// them carry the nodes already, and the first of each kind, from which the
// file's class follows.

#include <string>
#include <string_view>

#include "findings/converted_statement.h"

namespace railfix {

// A statement that a report names: "primitive U1 on line 12".
struct StatementMention {
  long inputLine = 0;  // 0: there is none
  PoweredKind kind = PoweredKind::None;
  std::string name;
};

struct ConversionTally {
  long powered = 0;    // statements that get power nodes from the conversion
  long converted = 0;  // of those, the ones that carry them already
  long written = 0;    // statements given none, in a form only the conversion writes
  StatementMention firstConverted;
  StatementMention firstToConvert;

  // One statement, with the input line on which it begins.
  void add(const PowerNodeCheck& check, long inputLine);
  // Converted in pieces: the tally of the next piece, whose lines count
  // from linesBefore + 1.
  void absorb(const ConversionTally& piece, long linesBefore);
};

enum class FileClass {
  Converted,        // has statements that get power nodes, and every one carries them
  PartlyConverted,  // some carry them and some do not
  ToConvert,        // has such statements, and none carries them
  LayoutOnly,       // no such statement, but the conversion changes the bytes
                    // (and none in a form only the conversion writes)
  Unchanged,        // the conversion gives back the bytes exactly
};

// bytesChanged: whether the converted text differs from the input; it only
// matters for a file with no statement that gets power nodes.
FileClass classifyFile(const ConversionTally& tally, bool bytesChanged);

// "converted", "partly converted", "to convert", "layout only", "unchanged".
std::string_view fileClassName(FileClass fileClass);

// "primitive", "call", "subcircuit"; empty for None.
std::string_view poweredKindName(PoweredKind kind);

}  // namespace railfix
