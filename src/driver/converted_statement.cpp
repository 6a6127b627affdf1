#include "driver/converted_statement.h"

#include <array>
#include <cstddef>
#include <string>

#include "convert/primitive_types.h"
#include "driver/conversion_loop.h"
#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// Name, type, the type's parameters, then the place of the power nodes.
PowerNodeCheck checkPrimitive(TokenCursor in) {
  PowerNodeCheck check{PowerNodes::Missing, PoweredKind::Primitive, in.nextToken()};
  std::string type(in.nextToken());
  toLowerAscii(type);
  for (Count i = 0; i < primitiveType(type).parameters; ++i) in.nextToken();
  const std::string_view power = in.nextToken();
  if (isPowerPair(power, in.nextToken())) check.nodes = PowerNodes::Present;
  return check;
}

// The tokens up to the first section keyword, of which the last four are
// kept: the subcircuit name, a comment after it, and the two places before.
PowerNodeCheck checkCall(TokenCursor in) {
  PowerNodeCheck check{PowerNodes::Missing, PoweredKind::Call, {}};
  std::array<std::string_view, 4> lastFour{};  // lastFour[i % 4] is token i
  std::size_t k = 0;                           // tokens before the keyword
  while (!in.empty()) {
    const std::string_view token = in.nextToken();
    if (token.empty()) continue;
    if (equalsIgnoreCase(token, "params") || equalsIgnoreCase(token, "text")) break;
    if (k == 0) check.name = token;
    lastFour[k % 4] = token;
    ++k;
  }
  if (k == 0) return check;
  std::size_t last = k - 1;
  if (last > 0 && isCommentToken(lastFour[last % 4])) --last;
  // The pair stands between the nodes, never in the instance name's place.
  if (last >= 3 && isPowerPair(lastFour[(last - 2) % 4], lastFour[(last - 1) % 4]))
    check.nodes = PowerNodes::Present;
  return check;
}

// The header converter's states, without its output: the pins, then the
// sections, each a keyword, a colon and name = value groups. DPWR and DGND
// count anywhere but in a PARAMS section: the conversion writes them after
// the pins as ordinary pins, or as the names of an OPTIONAL section, and
// when a TEXT or OPTIONAL section stands before the pins' place, the
// ordinary pins go on at the end of that section's line.
PowerNodeCheck checkSubcircuitHeader(TokenCursor in) {
  in.nextToken();  // .SUBCKT
  PowerNodeCheck check{PowerNodes::Missing, PoweredKind::SubcircuitHeader, in.nextToken()};
  enum class At { Pins, ParameterName, ParameterValue, Equals, Colon } at = At::Pins;
  bool inParams = false;
  bool power = false;
  bool ground = false;
  while (!in.empty()) {
    const std::string_view token = in.nextToken();
    const bool keywordPlace = at == At::Pins || at == At::ParameterName;
    if (keywordPlace && (equalsIgnoreCase(token, "PARAMS") || equalsIgnoreCase(token, "TEXT") ||
                         equalsIgnoreCase(token, "OPTIONAL"))) {
      inParams = equalsIgnoreCase(token, "PARAMS");
      at = At::Colon;
      continue;
    }
    if (!inParams) {
      power = power || equalsIgnoreCase(token, "DPWR");
      ground = ground || equalsIgnoreCase(token, "DGND");
    }
    switch (at) {
      case At::Pins:
        break;
      case At::ParameterName:
        at = At::Equals;
        break;
      case At::Colon:
        at = At::ParameterName;
        break;
      case At::Equals:
        at = At::ParameterValue;
        break;
      case At::ParameterValue:
        at = At::ParameterName;
        break;
    }
  }
  if (power && ground) check.nodes = PowerNodes::Present;
  return check;
}

}  // namespace

bool isPowerPair(std::string_view power, std::string_view ground) {
  return (equalsIgnoreCase(power, "$G_DPWR") && equalsIgnoreCase(ground, "$G_DGND")) ||
         (equalsIgnoreCase(power, "DPWR") && equalsIgnoreCase(ground, "DGND"));
}

PowerNodeCheck checkPowerNodes(const StatementBuffer& statement, bool libraryMode) {
  return checkPowerNodes(statement, statementKind(statement.rest()), libraryMode);
}

PowerNodeCheck checkPowerNodes(const StatementBuffer& statement, StatementKind kind, bool libraryMode) {
  const bool primitive = kind == StatementKind::Primitive;
  const bool call = libraryMode && kind == StatementKind::SubcircuitCall;
  const bool header = libraryMode && kind == StatementKind::SubcircuitHeader;
  if (!primitive && !call && !header) return {};
  try {
    if (primitive) return checkPrimitive(statement.peek());
    if (call) return checkCall(statement.peek());
    return checkSubcircuitHeader(statement.peek());
  } catch (const UnterminatedExpression&) {
    return {};
  }
}

}  // namespace railfix
