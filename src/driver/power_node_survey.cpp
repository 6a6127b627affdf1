#include "driver/power_node_survey.h"

#include "convert/subcircuit_definition.h"
#include "driver/conversion_loop.h"
#include "reader/char_class.h"
#include "reader/statement_reader.h"
#include "text/ascii.h"

namespace railfix {

namespace {

bool namesPowerNodes(StatementBuffer& statement) {
  bool power = false;
  bool ground = false;
  try {
    while (!statement.empty()) {
      const std::string_view token = statement.nextToken();
      if (equalsIgnoreCase(token, "$G_DPWR") || equalsIgnoreCase(token, "$G_DGND")) return true;
      power = power || equalsIgnoreCase(token, "DPWR");
      ground = ground || equalsIgnoreCase(token, "DGND");
      if (power && ground) return true;
    }
  } catch (const UnterminatedExpression&) {
    // The conversion itself reports it; what was seen so far counts.
  }
  return false;
}

}  // namespace

long findPowerNodes(ByteSource& netlist) {
  StatementReader reader(netlist);
  StatementBuffer statement;
  reader.readStatement(statement);  // primes the lookahead
  bool titleNext = true;
  while (reader.readStatement(statement)) {
    if (titleNext) {
      titleNext = false;
      continue;
    }
    statement.stripLeadingBlanks();
    const std::string_view text = statement.rest();
    if (converterFor(text) == convertEnd) titleNext = true;
    if (text.empty() || text[0] == '*') continue;
    if (namesPowerNodes(statement)) return reader.statementLine();
  }
  return 0;
}

}  // namespace railfix
