#pragma once
// The trailing fields of the two primitive families that carry more than
// name=value pairs: programmable logic with its DATA program table, and
// stimulus generators with their small command language of steps, labels
// and loops.

#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

void convertPldTail(StatementBuffer& in, OutputSink& out);
void convertStimulusTail(StatementBuffer& in, OutputSink& out);

}  // namespace railfix
