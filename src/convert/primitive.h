#pragma once
// Digital primitives ("U"): the instance name, the type with its parameters
// and, new since release 4.05, the digital power and ground nodes; then the
// pins regrouped on continuation lines, the model names and the trailing
// fields.

#include "convert/converter.h"

namespace railfix {

void convertPrimitive(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
