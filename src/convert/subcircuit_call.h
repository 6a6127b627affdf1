#pragma once
// Subcircuit calls ("X"): instance name, nodes, subcircuit name and an
// optional PARAMS or TEXT section. In a library the call passes the power
// nodes on; in every mode the called name is registered, which decides how a
// later definition of that name gets its power pins.

#include "convert/converter.h"

namespace railfix {

void convertSubcircuitCall(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
