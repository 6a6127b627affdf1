#include "driver/interface_subcircuits.h"

#include "convert/io_device.h"
#include "convert/subcircuit_definition.h"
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

void InterfaceSubcircuitFinder::statement(const StatementBuffer& statement, Converter convert, long inputLine,
                                          long outputLine) {
  if (convert == convertSubcircuitHeader) {
    inBody_ = true;
    header_ = {subcircuitName(statement), inputLine, outputLine, InterfaceSubcircuit::Sign::Name};
    recorded_ = hasInterfaceName(header_.name);
    if (recorded_) found_.push_back(header_);
  } else if (convert == convertSubcircuitEnd || convert == convertEnd) {
    inBody_ = false;
  } else if (inBody_ && !recorded_ && (convert == convertDigitalInput || convert == convertDigitalOutput)) {
    header_.sign = InterfaceSubcircuit::Sign::Device;
    found_.push_back(header_);
    recorded_ = true;
  }
}

}  // namespace railfix
