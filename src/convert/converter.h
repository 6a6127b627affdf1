#pragma once
// Every statement converter has this shape: it takes tokens off the front of
// the statement, writes the statement's complete replacement (ending with a
// line feed) to the output, and updates the conversion state. Whatever it
// leaves unread is dropped.

#include "convert/conversion_state.h"
#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

using Converter = void (*)(StatementBuffer& in, ConversionState& state, OutputSink& out);

}  // namespace railfix
