#include "convert/subcircuit_call.h"

#include <cstddef>
#include <string_view>

#include "convert/field_helpers.h"
#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// Lines of the node list are filled up to this column, then continued.
constexpr std::size_t kLineLimit = 79;
// Past this column the library power nodes start a continuation line.
constexpr std::size_t kPowerNodeColumn = 60;

bool isSectionKeyword(std::string_view token) {
  return equalsIgnoreCase(token, "params") || equalsIgnoreCase(token, "text");
}

}  // namespace

void convertSubcircuitCall(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  ConversionState& state = cx.state;
  XTokenTable& tokens = cx.callTokens;
  tokens.fill(in);
  const std::size_t n = tokens.size();
  if (n == 0) return;  // the conversion loop calls this only for a statement that starts with X

  std::size_t section = 0;  // where the section keyword stands, or n
  while (section < n && !isSectionKeyword(tokens[section])) ++section;
  // The subcircuit name stands just before the section; a comment there is
  // stepped over (only one), and written nowhere.
  std::size_t nameAt = section > 0 ? section - 1 : 0;
  if (nameAt > 0 && isCommentToken(tokens[nameAt])) --nameAt;
  const std::string_view subcircuit = tokens[nameAt];
  state.registry.registerSubcircuitName(subcircuit);

  // In a circuit file an extra space sets off the instance name and the last
  // two nodes; in a library only the instance name.
  const bool markLastTwo = !state.libraryMode && nameAt >= 3;
  std::size_t column = 0;
  for (std::size_t i = 0; i < nameAt; ++i) {
    const std::string_view token = tokens[i];
    if (token.size() + column + 1 > kLineLimit) {
      out.put("\n+\t");
      column = 8;
    }
    out.putToken(token, " ");
    column += token.size() + 1;
    if (i == 0 || (markLastTwo && i == nameAt - 3)) out.put(" ");
  }

  if (state.libraryMode) {
    if (column > kPowerNodeColumn) out.put("\n+\t");
    out.put(state.inSubcircuit ? " DPWR DGND " : " $G_DPWR $G_DGND ");
  }
  out.putBeforeToken(" ", subcircuit);
  out.put("\n");

  if (section < n) {
    // The section is taken strictly as the keyword, a colon and groups of
    // three tokens (name, "=", value); nothing in it is checked further.
    out.put("+\t");
    out.putLower(tokens[section]);
    putExpectedToken(tokens[section + 1], ":", "<Expecting \":\">", out);
    for (std::size_t i = section + 2; i < n; i += 3) {
      out.put(" ");
      out.putToken(tokens[i]);
      out.putToken(tokens[i + 1]);
      out.putToken(tokens[i + 2]);
    }
    out.put("\n");
  }
}

}  // namespace railfix
