#pragma once
// Subcircuit definitions (.SUBCKT), their ends (.ENDS) and section ends
// (.END). In a library every definition gains DPWR and DGND pins, so that the
// primitives inside can use them.

#include <string_view>

#include "convert/converter.h"

namespace railfix {

// The power pins of a library .SUBCKT header. A called subcircuit receives
// the power nodes from its callers, so they are ordinary pins; one never
// called gets them as optional pins that default to the global nodes.
inline constexpr std::string_view kOrdinaryPowerPins = " DPWR DGND";
inline constexpr std::string_view kOptionalPowerPins = "\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND";

void convertSubcircuitHeader(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertSubcircuitEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
