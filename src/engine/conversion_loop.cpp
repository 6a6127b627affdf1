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

// The first characters of the statements that statementKind() sends to no
// converter whatever follows: all but ".", which depends on the keyword, and
// the letters of the converted kinds.
constexpr std::array<bool, 256> initAlwaysCopied() {
  std::array<bool, 256> table{};
  for (auto& copied : table) copied = true;
  for (const unsigned char c : {'.', 'N', 'n', 'O', 'o', 'U', 'u', 'X', 'x'}) table[c] = false;
  return table;
}
constexpr std::array<bool, 256> kAlwaysCopied = initAlwaysCopied();

class NoWriter final : public ByteWriter {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

// A statement that carries its power nodes, in a partly converted file
// being finished: written as it is, while its converter reads it into
// nothing for what the conversion state learns from it (a subcircuit's
// start and end, a call's name), its markers and comments heard by nobody.
void keepAsWritten(StatementBuffer& statement, Converter converter, ConverterContext& context,
                   OutputSink& out, ConversionObserver* observer) {
  const std::string_view written = statement.rest();
  NoWriter nowhere;
  OutputSink unheard(nowhere, 256);
  statement.watchComments(nullptr);
  try {
    converter(statement, context, unheard);
  } catch (...) {
    statement.watchComments(observer);
    throw;
  }
  statement.watchComments(observer);
  out.put(written);
}

}  // namespace

Converter converterOf(StatementKind kind) { return kConverters[static_cast<std::size_t>(kind)]; }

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
    const StatementKind kind = title ? StatementKind::Copied : statementKind(statement.rest());
    const bool kept = observer != nullptr && observer->statementBegins(statement, title, kind, state);
    if (title) {
      out.put(statement.whole());
      continue;
    }
    if (kind == StatementKind::Copied) {
      // The copied statements that follow this one in the reader's block
      // go with it in one piece: a few bit operations each in place of a
      // pass round the loop and a copy of its own. Not while an observer
      // hears of each one.
      if (observer == nullptr || !observer->hearsCopiedStatements()) statements.joinFollowing(kAlwaysCopied);
      out.put(statement.rest());
      continue;
    }
    try {
      if (kept) {
        keepAsWritten(statement, kConverters[static_cast<std::size_t>(kind)], context, out, observer);
      } else {
        kConverters[static_cast<std::size_t>(kind)](statement, context, out);
      }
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
