#include "findings/converted_statement.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "convert/primitive_types.h"
#include "convert/subcircuit_definition.h"
#include "findings/written_model.h"
#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {

bool endsWithIgnoreCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && equalsIgnoreCase(text.substr(text.size() - end.size()), end);
}

// A comment runs to the end of its line, and the conversion writes on after
// a comment that stands before the place of the power nodes: they end up
// inside it, at its end, as the conversion wrote them. Such a statement has
// had its conversion, and converting it again only adds another pair.

// A comment that ends with a power pair, as a primitive's does when the
// comment stood in the place of its type or of a parameter.
bool commentEndsInPowerPair(std::string_view token) {
  return isCommentToken(token) &&
         (endsWithIgnoreCase(token, " $G_DPWR $G_DGND") || endsWithIgnoreCase(token, " DPWR DGND"));
}

// A comment that ends with a power pair, two blanks and a name, as a call's
// does when the comment stood among its nodes.
bool commentEndsInPowerPairAndName(std::string_view token) {
  if (!isCommentToken(token)) return false;
  const std::size_t nameAt = token.find_last_of(' ') + 1;
  if (nameAt == 0 || nameAt == token.size()) return false;
  const std::string_view before = token.substr(0, nameAt);
  return endsWithIgnoreCase(before, " $G_DPWR $G_DGND  ") || endsWithIgnoreCase(before, " DPWR DGND  ");
}

// A comment that ends with the pins a header gets, as it does when the
// comment ended the pins.
bool commentEndsInPowerPins(std::string_view token) {
  return isCommentToken(token) && endsWithIgnoreCase(token, kOrdinaryPowerPins);
}

bool startsWithIgnoreCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsIgnoreCase(text.substr(0, start.size()), start);
}

// Whether text begins as the conversion writes a primitive's head: the
// name, one blank, the type, its parameters in parentheses with a comma
// between two (each may be empty), one blank and the power pair, which ends
// there. Read as tokens, the parentheses are delimiters, and a parameter the
// statement lacked is no token at all: "U1" becomes "U1 () $G_DPWR $G_DGND",
// whose type token would be $G_DPWR.
bool writtenPrimitiveHead(std::string_view text) {
  const std::size_t nameEnd = text.find_first_of(" \t\r\n");
  if (nameEnd == std::string_view::npos || text[nameEnd] != ' ') return false;
  std::size_t at = nameEnd + 1;
  const std::size_t typeEnd = text.find_first_of(" \t\r\n(", at);
  if (typeEnd == std::string_view::npos) return false;
  std::string type(text.substr(at, typeEnd - at));
  toLowerAscii(type);
  const Count parameters = primitiveType(type).parameters;
  at = typeEnd;
  if (parameters > 0) {
    const std::size_t close = text.find(')', at);
    if (text[at] != '(' || close == std::string_view::npos) return false;
    const std::string_view inside = text.substr(at + 1, close - at - 1);
    const auto commas = static_cast<Count>(std::count(inside.begin(), inside.end(), ','));
    if (commas != parameters - 1 || inside.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    at = close + 1;
  }
  if (at >= text.size() || text[at] != ' ') return false;
  const std::string_view rest = text.substr(at + 1);
  for (const std::string_view pair : {std::string_view("$G_DPWR $G_DGND"), std::string_view("DPWR DGND")}) {
    if (!startsWithIgnoreCase(rest, pair)) continue;
    if (rest.size() == pair.size() || isBlank(rest[pair.size()]) || rest[pair.size()] == '\r' ||
        rest[pair.size()] == '\n')
      return true;
  }
  return false;
}

// Name, type, the type's parameters, then the place of the power nodes.
PowerNodeCheck checkPrimitive(TokenCursor in) {
  const bool written = writtenPrimitiveHead(in.unread());
  PowerNodeCheck check{PowerNodes::Missing, PoweredKind::Primitive, in.nextToken()};
  if (written) {
    check.nodes = PowerNodes::Present;
    return check;
  }
  const std::string_view typeToken = in.nextToken();
  bool pairInComment = commentEndsInPowerPair(typeToken);
  std::string type(typeToken);
  toLowerAscii(type);
  for (Count i = 0; i < primitiveType(type).parameters; ++i)
    pairInComment = commentEndsInPowerPair(in.nextToken()) || pairInComment;
  const std::string_view power = in.nextToken();
  if (pairInComment || isPowerPair(power, in.nextToken())) check.nodes = PowerNodes::Present;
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
  if (last > 0 && commentEndsInPowerPairAndName(lastFour[last % 4])) {
    check.nodes = PowerNodes::Present;
    return check;
  }
  // A comment that the conversion took as the name, with the pair before
  // it ("X5  A B SUB  $G_DPWR $G_DGND  ;c1").
  if (last >= 3 && isCommentToken(lastFour[last % 4]) &&
      isPowerPair(lastFour[(last - 2) % 4], lastFour[(last - 1) % 4])) {
    check.nodes = PowerNodes::Present;
    return check;
  }
  if (last > 0 && isCommentToken(lastFour[last % 4])) --last;
  // The pair stands between the nodes, never in the instance name's place.
  if (last >= 3 && isPowerPair(lastFour[(last - 2) % 4], lastFour[(last - 1) % 4]))
    check.nodes = PowerNodes::Present;
  return check;
}

// The conversion lays out a call as its instance name, two blanks, the
// nodes, two blanks and the subcircuit name. Where the name it took was a
// comment, or a comment stood among the nodes, the comment ends the line
// with the text after it: read again, the call has another name.
bool writtenCallOfCircuit(TokenCursor in) {
  const std::string_view text = in.unread();
  const std::size_t nameEnd = text.find_first_of(" \t\r\n");
  if (nameEnd == std::string_view::npos || text.substr(nameEnd, 2) != "  " || nameEnd + 2 >= text.size() ||
      isBlank(text[nameEnd + 2]))
    return false;
  in.nextToken();  // the instance name
  while (!in.empty()) {
    const std::string_view token = in.nextToken();
    if (!isCommentToken(token)) continue;
    // The comment taken as the name, after two blanks.
    const std::size_t at = static_cast<std::size_t>(token.data() - text.data());
    if (at >= 3 && text.substr(at - 2, 2) == "  " && !isBlank(text[at - 3])) return true;
    // The name written after the comment.
    const std::size_t nameAt = token.find_last_of(' ') + 1;
    return nameAt >= 3 && nameAt < token.size() && token.substr(nameAt - 2, 2) == "  " &&
           !isBlank(token[nameAt - 3]);
  }
  return false;
}

// What the conversion writes into a header, found token by token wherever
// it stands: the header converter's states are no guide to a converted
// header whose markers of unexpected syntax are tokens themselves. The
// ordinary pins stand right before each PARAMS section, or at the end when
// there is none, as two tokens or at the end of a comment they follow; the
// optional pins are a line of their own.
class WrittenPowerPins {
 public:
  void add(std::string_view token) {
    if (equalsIgnoreCase(token, "PARAMS")) endOfPins();
    optionalMatched_ = equalsIgnoreCase(token, kOptionalPins[optionalMatched_]) ? optionalMatched_ + 1
                       : equalsIgnoreCase(token, kOptionalPins[0])              ? 1
                                                                                : 0;
    if (optionalMatched_ == kOptionalPins.size()) {
      found_ = true;
      optionalMatched_ = 0;
    }
    beforePrevious_ = previous_;
    previous_ = token;
  }
  // After the last token.
  bool found() {
    endOfPins();
    return found_;
  }

 private:
  static constexpr std::array<std::string_view, 8> kOptionalPins{"OPTIONAL", ":",    "DPWR", "=",
                                                                 "$G_DPWR",  "DGND", "=",    "$G_DGND"};
  void endOfPins() {
    found_ = found_ || (equalsIgnoreCase(beforePrevious_, "DPWR") && equalsIgnoreCase(previous_, "DGND")) ||
             commentEndsInPowerPins(previous_);
  }
  std::string_view previous_, beforePrevious_;
  std::size_t optionalMatched_ = 0;
  bool found_ = false;
};

// The header converter's states, without its output: the pins, then the
// sections, each a keyword, a colon and name = value groups. DPWR and DGND
// count anywhere but in a PARAMS section: the conversion writes them after
// the pins as ordinary pins, or as the names of an OPTIONAL section, and
// when a TEXT or OPTIONAL section stands before the pins' place, the
// ordinary pins go on at the end of that section's line. A header that
// holds the text the conversion writes counts too, wherever it stands.
PowerNodeCheck checkSubcircuitHeader(TokenCursor in) {
  in.nextToken();  // .SUBCKT
  PowerNodeCheck check{PowerNodes::Missing, PoweredKind::SubcircuitHeader, in.nextToken()};
  HeaderPlace at = HeaderPlace::Pins;
  bool inParams = false;
  bool power = false;
  bool ground = false;
  WrittenPowerPins written;
  while (!in.empty()) {
    const std::string_view token = in.nextToken();
    written.add(token);
    if (opensHeaderSection(token, at)) {
      inParams = equalsIgnoreCase(token, "PARAMS");
      at = HeaderPlace::Colon;
      continue;
    }
    if (!inParams) {
      power = power || equalsIgnoreCase(token, "DPWR");
      ground = ground || equalsIgnoreCase(token, "DGND");
    }
    at = placeAfter(at);
  }
  if ((power && ground) || written.found()) check.nodes = PowerNodes::Present;
  return check;
}

}  // namespace

bool isPowerPair(std::string_view power, std::string_view ground) {
  return (equalsIgnoreCase(power, "$G_DPWR") && equalsIgnoreCase(ground, "$G_DGND")) ||
         (equalsIgnoreCase(power, "DPWR") && equalsIgnoreCase(ground, "DGND"));
}

PowerNodeCheck checkPowerNodes(const StatementBuffer& statement, StatementKind kind, bool libraryMode) {
  const bool primitive = kind == StatementKind::Primitive;
  const bool call = libraryMode && kind == StatementKind::SubcircuitCall;
  const bool header = libraryMode && kind == StatementKind::SubcircuitHeader;
  if (!libraryMode && kind == StatementKind::SubcircuitCall) {
    PowerNodeCheck check;
    try {
      check.writtenForm = writtenCallOfCircuit(statement.peek());
    } catch (const UnterminatedExpression&) {
    }
    return check;
  }
  if (kind == StatementKind::Model) {
    PowerNodeCheck check;
    check.writtenForm = isWrittenModelThatReadsOtherwise(statement.peek().unread());
    return check;
  }
  if (!primitive && !call && !header) return {};
  try {
    if (primitive) return checkPrimitive(statement.peek());
    if (call) return checkCall(statement.peek());
    return checkSubcircuitHeader(statement.peek());
  } catch (const UnterminatedExpression&) {
    return {};
  }
}

bool carriesItsPowerNodes(const ObservedStatement& statement) {
  if (statement.title() || statement.kind() == StatementKind::Copied) return false;
  return checkPowerNodes(statement.buffer(), statement.kind(), statement.state().libraryMode).nodes ==
         PowerNodes::Present;
}

}  // namespace railfix
