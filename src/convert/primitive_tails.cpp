#include "convert/primitive_tails.h"

#include <string_view>

#include "convert/field_helpers.h"
#include "text/ascii.h"

namespace railfix {

void convertPrimitiveTail(StatementBuffer& in, PrimitiveTail tail, OutputSink& out) {
  switch (tail) {
    case PrimitiveTail::ParameterFields:
      convertParameterFields(in, out);
      break;
    case PrimitiveTail::Stimulus:
      convertStimulusTail(in, out);
      convertParameterFields(in, out);  // finds the statement used up
      break;
    case PrimitiveTail::ProgrammableLogic:
      convertPldTail(in, out);
      break;
  }
}

namespace {

enum class NameCase { AsWritten, Upper };

// One name=value field, then a space; a comment in front of it is kept.
// Returns the field's name, or the empty token when the statement is used up
// (and then writes nothing).
std::string_view putNamedField(StatementBuffer& in, NameCase nameCase, OutputSink& out) {
  const std::string_view name = takeFieldName(in, out);
  if (name.empty()) return name;
  if (nameCase == NameCase::Upper) {
    out.putUpper(name);
  } else {
    out.put(name);
  }
  putEqualsAndValue(in, out);
  out.put(" ");
  return name;
}

}  // namespace

void convertParameterFields(StatementBuffer& in, OutputSink& out) {
  while (!putNamedField(in, NameCase::AsWritten, out).empty()) {
  }
}

void convertPldTail(StatementBuffer& in, OutputSink& out) {
  std::string_view name;
  do {
    name = putNamedField(in, NameCase::Upper, out);
  } while (!name.empty() && !equalsIgnoreCase(name, "DATA"));
  // The program table: two tokens a line, comments included as they come.
  while (!in.empty()) {
    const std::string_view first = in.nextToken();
    out.put("\n+\t");
    out.put(first);
    out.put("\t");
    out.put(in.nextToken());
  }
}

void convertStimulusTail(StatementBuffer& in, OutputSink& out) {
  while (!in.empty()) {
    // The leading word of a field is written and compared in upper case.
    const std::string_view word = takeFieldName(in, out);
    if (word.empty()) continue;
    if (equalsIgnoreCase(word, "TIMESTEP")) {
      out.putUpper(word);
      putEqualsAndValue(in, out);
    } else if (equalsIgnoreCase(word, "LABEL")) {
      out.put("\n+\tlabel");
      // This marker has always lacked its closing bracket.
      putEqualsAndValue(in, out, "<Expecting \"=\"");
    } else if (equalsIgnoreCase(word, "BY")) {
      out.put(" ");
      out.putUpper(word);
      putSpacedToken(in, out);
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
        for (int k = 0; k < 3; ++k) third = putSpacedToken(in, out);
        if (!equalsIgnoreCase(third, "TIMES")) putSpacedToken(in, out);
      }
    }
  }
}

}  // namespace railfix
