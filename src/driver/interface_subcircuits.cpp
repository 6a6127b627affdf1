/*
 * Collects the subcircuits that look like interfaces, either by their name or by a digital device
 * inside them. Statements must arrive in input order, since a header opens the body that later
 * devices are counted towards. A subcircuit is recorded once at most, so a second device in the
 * same body adds nothing.
 */
#include "driver/interface_subcircuits.h"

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
                                          long inputLine, long outputLine) {
  if (kind == StatementKind::SubcircuitHeader) {
    inBody_ = true;
    header_ = {subcircuitName(statement), inputLine, outputLine, InterfaceSubcircuit::Sign::Name};
    recorded_ = hasInterfaceName(header_.name);
    if (recorded_) found_.push_back(header_);
  } else if (kind == StatementKind::SubcircuitEnd || kind == StatementKind::End) {
    inBody_ = false;
  } else if (inBody_ && !recorded_ &&
             (kind == StatementKind::DigitalInput || kind == StatementKind::DigitalOutput)) {
    // The entry keeps the name and lines saved at the header, not the device's own place; only the
    // sign differs.
    header_.sign = InterfaceSubcircuit::Sign::Device;
    found_.push_back(header_);
    recorded_ = true;
  }
}

}  // namespace railfix
