#include "convert/primitive_tails.h"

#include <string_view>

#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// Takes the next field's leading word, a view into the statement; it is
// written and compared in upper case. A comment in front of it is written
// after a space and the word after it taken instead. Returns false when the
// statement has nothing more.
bool takeFieldWord(StatementBuffer& in, OutputSink& out, std::string_view& word) {
  std::string_view token = in.nextToken();
  if (token.empty()) return false;
  if (isCommentToken(token)) {
    out.put(" ");
    out.put(token);
    token = in.nextToken();
    if (token.empty()) return false;
  }
  word = token;
  return true;
}

// "=" and the token after it; anything else where the "=" belongs is flagged
// with marker, and written all the same.
void putEqualsAndValue(StatementBuffer& in, OutputSink& out, std::string_view marker) {
  const std::string_view equals = in.nextToken();
  if (equals != "=") out.putMarker(marker);
  out.put(equals);
  out.put(in.nextToken());
}

}  // namespace

void convertPldTail(StatementBuffer& in, OutputSink& out) {
  std::string_view name;
  while (!in.empty()) {
    if (!takeFieldWord(in, out, name)) continue;
    out.putUpper(name);
    putEqualsAndValue(in, out, "<Expecting \"=\">");
    out.put(" ");
    if (equalsIgnoreCase(name, "DATA")) {
      // The program table: two tokens a line, comments included as they come.
      while (!in.empty()) {
        const std::string_view first = in.nextToken();
        out.put("\n+\t");
        out.put(first);
        out.put("\t");
        out.put(in.nextToken());
      }
      return;
    }
  }
}

void convertStimulusTail(StatementBuffer& in, OutputSink& out) {
  std::string_view word;
  while (!in.empty()) {
    if (!takeFieldWord(in, out, word)) continue;
    if (equalsIgnoreCase(word, "TIMESTEP")) {
      out.putUpper(word);
      putEqualsAndValue(in, out, "<Expecting \"=\">");
    } else if (equalsIgnoreCase(word, "LABEL")) {
      out.put("\n+\tlabel");
      // This marker has always lacked its closing bracket.
      putEqualsAndValue(in, out, "<Expecting \"=\"");
    } else if (equalsIgnoreCase(word, "BY")) {
      out.put(" ");
      out.putUpper(word);
      const std::string_view step = in.nextToken();
      out.put(" ");
      out.put(step);
    } else {
      // A step: its time, then its value or command.
      out.put("\n+\t");
      out.putUpper(word);
      const std::string_view command = in.nextToken();
      out.put("\t");
      out.put(command);
      if (equalsIgnoreCase(command, "GOTO")) {
        // GOTO label n TIMES, or a four-token form such as GOTO label UNTIL GT 3.
        std::string_view third;
        for (int k = 0; k < 3; ++k) {
          third = in.nextToken();
          out.put(" ");
          out.put(third);
        }
        if (!equalsIgnoreCase(third, "TIMES")) {
          const std::string_view fourth = in.nextToken();
          out.put(" ");
          out.put(fourth);
        }
      }
    }
  }
}

}  // namespace railfix
