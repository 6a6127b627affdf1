#pragma once
// Digital input ("N") and output ("O") devices: a fixed row of fields. In a
// library the node fields that the new release takes from the power pins
// become DGND and DPWR.

#include "convert/converter.h"

namespace railfix {

void convertDigitalInput(StatementBuffer& in, ConverterContext& cx, OutputSink& out);
void convertDigitalOutput(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

}  // namespace railfix
