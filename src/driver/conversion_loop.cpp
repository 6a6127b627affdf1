/*
 * Runs each statement of a netlist through the converter its first characters select, until the
 * input ends, the sink fails or an expression is left open. A statement with no converter is
 * copied without its leading blanks. The state handed to each converter also carries titleNext,
 * which makes the next statement a title, copied whole.
 */
#include "driver/conversion_loop.h"

#include "convert/io_device.h"
#include "convert/model.h"
#include "convert/primitive.h"
#include "convert/subcircuit_call.h"
#include "convert/subcircuit_definition.h"
#include "text/ascii.h"

namespace railfix {

Converter converterFor(std::string_view statement) {
  // Guards the statement[0] below; nullptr tells the caller to copy the statement.
  if (statement.empty()) return nullptr;
  switch (statement[0]) {
    case '.':
      // Prefix tests in this order: .ENDS before .END, so .ENDS never reaches
      // the section end, and .ENDSX counts as .ENDS, .ENDX as .END.
      if (prefixEqualsIgnoreCase(statement, ".SUBCKT", 7)) return convertSubcircuitHeader;
      if (prefixEqualsIgnoreCase(statement, ".MODEL", 6)) return convertModel;
      if (prefixEqualsIgnoreCase(statement, ".ENDS", 5)) return convertSubcircuitEnd;
      if (prefixEqualsIgnoreCase(statement, ".END", 4)) return convertEnd;
      return nullptr;
    case 'N':
    case 'n':
      return convertDigitalInput;
    case 'O':
    case 'o':
      return convertDigitalOutput;
    case 'U':
    case 'u':
      return convertPrimitive;
    case 'X':
    case 'x':
      return convertSubcircuitCall;
    default:
      return nullptr;
  }
}

ConversionOutcome convertNetlist(StatementReader& reader, ConversionState& state, OutputSink& out) {
  ConversionOutcome outcome;
  StatementBuffer statement;
  reader.readStatement(statement);  // primes the lookahead
  // Asked after the priming read and set before the first put, so the line-end choice covers the
  // whole output.
  out.setCrLf(reader.firstLineEndsInCrLf());

  while (!out.failed() && reader.readStatement(statement)) {
    // Tested before a converter is chosen, so a title such as "Xtal test" is copied, not taken for
    // a subcircuit call.
    if (state.titleNext) {
      out.put(statement.whole());
      state.titleNext = false;
      continue;
    }
    statement.stripLeadingBlanks();
    const Converter convert = converterFor(statement.rest());
    if (convert == nullptr) {
      out.put(statement.rest());
      continue;
    }
    try {
      convert(statement, state, out);
    } catch (const UnterminatedExpression&) {
      // An open expression ends the whole run, not just this statement.
      out.put("End of expression or string not found...aborting.\n");
      outcome.unterminated = true;
      outcome.unterminatedLine = reader.statementLine();
      break;
    }
  }
  return outcome;
}

}  // namespace railfix
