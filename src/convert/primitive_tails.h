#pragma once
// The fields after a digital primitive's model names, by the tail of its
// type (primitive_types.h): plain name=value fields; programmable logic with
// its DATA program table; stimulus generators with their small command
// language of steps, labels and loops.

#include "convert/primitive_types.h"
#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {

// Writes the rest of the statement as the fields of the given tail.
void convertPrimitiveTail(StatementBuffer& in, PrimitiveTail tail, OutputSink& out);

// Plain name=value fields, each followed by a space; comments between them
// are kept.
void convertParameterFields(StatementBuffer& in, OutputSink& out);

void convertPldTail(StatementBuffer& in, OutputSink& out);
void convertStimulusTail(StatementBuffer& in, OutputSink& out);

}  // namespace railfix
