#include "convert/subcircuit_call.h"

#include <cstddef>
#include <string_view>
#include <vector>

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

void convertSubcircuitCall(StatementBuffer& in, ConversionState& state, OutputSink& out) {
  // The tokens are views into the statement, which stays put while it is read.
  std::vector<std::string_view>& tokens = state.callTokens;
  tokens.clear();
  while (!in.empty()) {
    const std::string_view token = in.nextToken();
    if (!token.empty()) tokens.push_back(token);
  }
  const std::size_t n = tokens.size();
  if (n == 0) return;  // the driver only calls this for a statement starting with X
  auto tokenAt = [&](std::size_t i) { return i < n ? tokens[i] : std::string_view(); };

  std::size_t k = 0;
  while (k < n && !isSectionKeyword(tokens[k])) ++k;
  // The subcircuit name stands just before the section; a comment there is
  // stepped over (only one), and written nowhere.
  std::size_t last = k > 0 ? k - 1 : 0;
  if (last > 0 && isCommentToken(tokens[last])) --last;
  const std::string_view subcircuit = tokenAt(last);
  state.registry.registerSubcircuitName(subcircuit);

  // In a circuit file an extra space sets off the instance name and the last
  // two nodes; in a library only the instance name.
  const bool markLastTwo = !state.libraryMode && last >= 3;
  std::size_t column = 0;
  for (std::size_t i = 0; i < last; ++i) {
    const std::string_view token = tokens[i];
    if (token.size() + column + 1 > kLineLimit) {
      out.put("\n+\t");
      column = 8;
    }
    out.put(token);
    out.put(" ");
    column += token.size() + 1;
    if (i == 0 || (markLastTwo && i == last - 3)) out.put(" ");
  }

  if (state.libraryMode) {
    if (column > kPowerNodeColumn) out.put("\n+\t");
    out.put(state.inSubcircuit ? " DPWR DGND " : " $G_DPWR $G_DGND ");
  }
  out.put(" ");
  out.put(subcircuit);
  out.put("\n");

  if (k < n) {
    // The section is taken strictly as the keyword, a colon and groups of
    // three tokens (name, "=", value); nothing in it is checked further.
    out.put("+\t");
    out.putLower(tokens[k]);
    const std::string_view colon = tokenAt(k + 1);
    if (colon != ":") out.putMarker("<Expecting \":\">");
    out.put(colon);
    for (std::size_t i = k + 2; i < n; i += 3) {
      out.put(" ");
      out.put(tokens[i]);
      out.put(tokenAt(i + 1));
      out.put(tokenAt(i + 2));
    }
    out.put("\n");
  }
}

}  // namespace railfix
