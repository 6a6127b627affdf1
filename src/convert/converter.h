#pragma once
// Every statement converter has this shape: it takes tokens off the front of
// the statement, writes the statement's complete replacement (ending with a
// line feed) to the output, and updates the conversion state. Whatever it
// leaves unread is dropped.

#include "convert/conversion_state.h"
#include "convert/x_token_table.h"
#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

// What the converters work with besides the statement and the output: the
// facts of the run, and the work tables that keep their storage from one
// statement to the next. The conversion loop makes one for each pass
// (engine/conversion_loop.h).
struct ConverterContext {
  explicit ConverterContext(ConversionState& runState) : state(runState) {}

  ConversionState& state;
  XTokenTable callTokens;  // the subcircuit-call converter's
};

using Converter = void (*)(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
