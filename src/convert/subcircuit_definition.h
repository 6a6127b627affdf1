#pragma once
// Subcircuit definitions (.SUBCKT), their ends (.ENDS) and section ends
// (.END). In a library every definition gains DPWR and DGND pins, so that the
// primitives inside can use them.

#include "convert/converter.h"

namespace railfix {

void convertSubcircuitHeader(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertSubcircuitEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
