#pragma once
// Model statements (.MODEL): keyword and type in lower case, the model name
// in upper case, the parameters inside one pair of parentheses, a fixed
// number per continuation line by model type, and DEV/LOT tolerances kept
// beside the value they belong to. Models get no power nodes.

#include "convert/converter.h"

namespace railfix {

void convertModel(StatementBuffer& in, ConverterContext& cx, OutputSink& out);

// Parameters per continuation line for a model type.
int parametersPerLine(std::string_view type);

}  // namespace railfix
