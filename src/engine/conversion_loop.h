#pragma once
// The conversion loop, which every pass over a netlist runs
// (conversion_pass.h): the statement iterator hands over one statement at a
// time, title lines and statements of kinds that need no change are copied,
// and every other statement goes to the converter of its kind.

#include <string_view>

#include "convert/converter.h"
#include "engine/statement_kind.h"
#include "reader/statement_reader.h"

namespace railfix {

// The converter of a kind (statementKind, statement_kind.h); nullptr for
// Copied.
Converter converterOf(StatementKind kind);

// Written where the conversion stops at an expression or string that is
// never closed.
inline constexpr std::string_view kUnterminatedMessage =
    "End of expression or string not found...aborting.\n";

struct ConversionOutcome {
  // The pass stopped at a quote, brace or bar that is never closed; the
  // output ends with the message that says so.
  bool unterminated = false;
  long unterminatedLine = 0;  // input line on which that statement began
};

class ConversionObserver;

// Converts everything the reader delivers into out. Stops early when an
// expression is unterminated or when the output can no longer be written
// (out.failed()). Does not flush out. observer, when set and listening (and
// observing out), hears of every statement and of every comment token the
// converters take.
ConversionOutcome convertNetlist(StatementReader& reader, ConversionState& state, OutputSink& out,
                                 ConversionObserver* observer = nullptr);

// The same over the statements the iterator has still to give, with out's
// line ends already chosen: for a pass that may start inside the netlist
// (a piece).
class StatementIterator;
ConversionOutcome convertStatements(StatementIterator& statements, ConversionState& state, OutputSink& out,
                                    ConversionObserver* observer = nullptr);

}  // namespace railfix
