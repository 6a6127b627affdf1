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

// Where a token after a .SUBCKT header's name stands: among the pins, or in
// a PARAMS, TEXT or OPTIONAL section, which is its keyword, a colon and
// name = value groups. The converter reads a header through these places,
// and so does the check for a header converted already
// (findings/converted_statement.h), so that both read it alike.
enum class HeaderPlace { Pins, ParameterName, ParameterValue, Equals, Colon };

// Whether token, in any letter case, opens a section where it stands: a
// PARAMS, TEXT or OPTIONAL keyword in the place of a pin or a parameter
// name. After the keyword comes the Colon.
bool opensHeaderSection(std::string_view token, HeaderPlace at);
// Where the token after one at `at` stands, when that one opened no section.
HeaderPlace placeAfter(HeaderPlace at);

void convertSubcircuitHeader(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertSubcircuitEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
