/*
 * Moves fields from a statement to the output a token at a time. Each call uses up what it reads,
 * so converters must call these helpers in the order of the fields.
 */
#include "convert/field_helpers.h"

#include "reader/char_class.h"

namespace railfix {

std::string_view putSpacedToken(StatementBuffer& in, OutputSink& out) {
  const std::string_view token = in.nextToken();
  out.putBeforeToken(" ", token);
  return token;
}

void putOptionalName(StatementBuffer& in, OutputSink& out) {
  const std::string_view name = in.nextToken();
  if (!name.empty()) {
    out.put(" ");
    out.put(name);
  }
}

void putExpectedToken(std::string_view token, std::string_view expected, std::string_view marker,
                      OutputSink& out) {
  // At the statement's end the token is empty, which differs from expected too: the marker is
  // written with nothing after it.
  if (token != expected) out.putMarker(marker);
  out.put(token);
}

void expectEquals(StatementBuffer& in, OutputSink& out, std::string_view marker) {
  putExpectedToken(in.nextToken(), "=", marker, out);
}

void putEqualsAndValue(StatementBuffer& in, OutputSink& out, std::string_view marker) {
  expectEquals(in, out, marker);
  out.putToken(in.nextToken());
}

std::string_view stepOverComment(std::string_view token, StatementBuffer& in, OutputSink& out,
                                 std::string_view lineBreak) {
  // A token that is no comment comes back unwritten, so writing it is left to the caller.
  if (!isCommentToken(token)) return token;
  out.put(" ");
  out.put(token);
  out.put(lineBreak);
  return in.nextToken();
}

std::string_view takeFieldName(StatementBuffer& in, OutputSink& out) {
  return stepOverComment(in.nextToken(), in, out);
}

}  // namespace railfix
