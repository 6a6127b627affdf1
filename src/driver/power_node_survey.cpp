/*
 * Walks the netlist one statement at a time and stops at the first that names power nodes, so the
 * source may be left partly read.
 */
#include "driver/power_node_survey.h"

#include "driver/statement_iterator.h"
#include "reader/statement_reader.h"
#include "text/ascii.h"

namespace railfix {

namespace {

bool namesPowerNodes(StatementBuffer& statement) {
  // Both flags start afresh for each statement: DPWR in one and DGND in the next do not make a
  // pair.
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
  StatementIterator statements(reader);
  while (statements.next()) {
    if (statements.isTitle()) continue;
    StatementBuffer& statement = statements.statement();
    const std::string_view text = statement.rest();
    // The empty check must come first, as it guards text[0].
    if (text.empty() || text[0] == '*') continue;
    if (namesPowerNodes(statement)) return statements.line();
  }
  return 0;
}

}  // namespace railfix
