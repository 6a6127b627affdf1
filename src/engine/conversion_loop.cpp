#include "engine/conversion_loop.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "convert/io_device.h"
#include "convert/model.h"
#include "convert/primitive.h"
#include "convert/subcircuit_call.h"
#include "convert/subcircuit_definition.h"
#include "engine/conversion_observer.h"
#include "engine/statement_iterator.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// The converter of each kind, in the order of StatementKind.
constexpr Converter kConverters[] = {
    nullptr,
    convertSubcircuitHeader,
    convertSubcircuitEnd,
    convertEnd,
    convertModel,
    convertDigitalInput,
    convertDigitalOutput,
    convertPrimitive,
    convertSubcircuitCall,
};
static_assert(std::size(kConverters) == static_cast<std::size_t>(StatementKind::SubcircuitCall) + 1);

// The dispatch itself, inline so that the loop below, which asks it once for
// every statement, pays no call for the many statements copied unchanged.
[[gnu::always_inline]] inline StatementKind dispatch(std::string_view statement) {
  if (statement.empty()) return StatementKind::Copied;
  switch (statement[0]) {
    case '.':
      // The keyword's first letter leaves one or two to compare, so that the
      // many dot commands copied unchanged (.PROBE, .TRAN) cost one test.
      // .ENDSX counts as .ENDS; isSectionEnd leaves .ENDS out and takes .ENDX.
      switch (statement.size() > 1 ? upperAscii(statement[1]) : '\0') {
        case 'S':
          return prefixEqualsIgnoreCase(statement, ".SUBCKT", 7) ? StatementKind::SubcircuitHeader
                                                                 : StatementKind::Copied;
        case 'M':
          return prefixEqualsIgnoreCase(statement, ".MODEL", 6) ? StatementKind::Model
                                                                : StatementKind::Copied;
        case 'E':
          if (prefixEqualsIgnoreCase(statement, ".ENDS", 5)) return StatementKind::SubcircuitEnd;
          return isSectionEnd(statement) ? StatementKind::End : StatementKind::Copied;
        default:
          return StatementKind::Copied;
      }
    case 'N':
    case 'n':
      return StatementKind::DigitalInput;
    case 'O':
    case 'o':
      return StatementKind::DigitalOutput;
    case 'U':
    case 'u':
      return StatementKind::Primitive;
    case 'X':
    case 'x':
      return StatementKind::SubcircuitCall;
    default:
      return StatementKind::Copied;
  }
}

// The first characters of the statements that dispatch() sends to no
// converter whatever follows: all but ".", which depends on the keyword, and
// the letters of the converted kinds.
constexpr std::array<bool, 256> initAlwaysCopied() {
  std::array<bool, 256> table{};
  for (auto& copied : table) copied = true;
  for (const unsigned char c : {'.', 'N', 'n', 'O', 'o', 'U', 'u', 'X', 'x'}) table[c] = false;
  return table;
}
constexpr std::array<bool, 256> kAlwaysCopied = initAlwaysCopied();

}  // namespace

StatementKind statementKind(std::string_view statement) { return dispatch(statement); }

Converter converterOf(StatementKind kind) { return kConverters[static_cast<std::size_t>(kind)]; }

Converter converterFor(std::string_view statement) { return converterOf(dispatch(statement)); }

ConversionOutcome convertNetlist(StatementReader& reader, ConversionState& state, OutputSink& out,
                                 ConversionObserver* observer) {
  StatementIterator statements(reader);
  out.setCrLf(reader.firstLineEndsInCrLf());
  return convertStatements(statements, state, out, observer);
}

ConversionOutcome convertStatements(StatementIterator& statements, ConversionState& state, OutputSink& out,
                                    ConversionObserver* observer) {
  ConversionOutcome outcome;
  ConverterContext context(state);
  if (observer != nullptr && !observer->listening()) observer = nullptr;
  if (observer != nullptr) statements.statement().watchComments(observer);

  while (!out.failed() && statements.next()) {
    StatementBuffer& statement = statements.statement();
    const bool title = statements.isTitle();
    const StatementKind kind = title ? StatementKind::Copied : dispatch(statement.rest());
    if (observer != nullptr) observer->statementBegins(statement, title, kind, state);
    if (title) {
      out.put(statement.whole());
      continue;
    }
    if (kind == StatementKind::Copied) {
      // The copied statements that follow this one in the reader's block
      // go with it in one piece: a few bit operations each in place of a
      // pass round the loop and a copy of its own. Not while an observer
      // hears of each statement.
      if (observer == nullptr) statements.joinFollowing(kAlwaysCopied);
      out.put(statement.rest());
      continue;
    }
    try {
      kConverters[static_cast<std::size_t>(kind)](statement, context, out);
    } catch (const UnterminatedExpression&) {
      out.put(kUnterminatedMessage);
      outcome.unterminated = true;
      outcome.unterminatedLine = statements.line();
      break;
    }
  }
  return outcome;
}

}  // namespace railfix
