#pragma once
// The field rules that several converters follow, each written once. Every
// helper takes its token before it writes anything: when the token is an
// expression never closed, the run then ends with nothing of it written.

#include <string_view>

#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

inline constexpr std::string_view kExpectingEquals = "<Expecting \"=\">";

// Takes the next token and writes a space and the token. Returns the token.
std::string_view putSpacedToken(StatementBuffer& in, OutputSink& out);

// Takes the next token and, when there is one, writes a space and the token:
// the optional name after a keyword.
void putOptionalName(StatementBuffer& in, OutputSink& out);

// Writes token, where the netlist has `expected` (an "=" or a ":"); any other
// token there is flagged with marker first, and written all the same.
void putExpectedToken(std::string_view token, std::string_view expected, std::string_view marker,
                      OutputSink& out);

// Takes the token where an "=" belongs and writes it as putExpectedToken does.
void expectEquals(StatementBuffer& in, OutputSink& out, std::string_view marker = kExpectingEquals);

// The "=" of a name=value field as expectEquals takes it, then the value,
// written unchanged.
void putEqualsAndValue(StatementBuffer& in, OutputSink& out, std::string_view marker = kExpectingEquals);

// A field's first token in hand: when it is a comment, writes a space, the
// comment and then lineBreak, and returns the next token in its place;
// otherwise returns token itself. Only one comment is stepped over: a second
// one right after it counts as the field.
std::string_view stepOverComment(std::string_view token, StatementBuffer& in, OutputSink& out,
                                 std::string_view lineBreak = {});

// Takes the first token of the next field, stepping over a comment in front
// of it as stepOverComment does. The empty token when none is left.
std::string_view takeFieldName(StatementBuffer& in, OutputSink& out);

}  // namespace railfix
