#pragma once
// The body of a digital primitive after its first line: the pin nodes,
// grouped so that control, input, enable and output pins stand apart, and
// the timing and I/O model names. The fields after them are the tails'
// (primitive_tails.h).

#include "convert/pin_counts.h"
#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

// Writes the pin line(s), from the "+" that starts them up to the last pin.
void convertPrimitivePins(StatementBuffer& in, const PinCounts& counts, OutputSink& out);

// Writes the timing model (when the type has one) and the I/O model, each
// followed by a space.
void convertModelNames(StatementBuffer& in, const PinCounts& counts, OutputSink& out);

}  // namespace railfix
