#pragma once
// The kind decision (netlist_kind.h) for a netlist held whole in memory, as
// a page that converts pasted text or a test has it: the statements
// surveyed, and where the name and the content disagree, the two
// conversions compared. One thread, no file.

#include <optional>
#include <string_view>

#include "findings/netlist_kind.h"

namespace railfix {

// name: the file's name, for what its suffix says ("" for none). forced and
// forcedBy as for decideKind.
KindDecision decideKindOfBytes(std::string_view name, std::string_view bytes,
                               std::optional<NetlistKind> forced = std::nullopt,
                               std::string_view forcedBy = {});

// The survey of bytes alone, without converting them.
KindSurvey surveyKindOfBytes(std::string_view bytes);

// Whether bytes convert to the same bytes as a circuit and as a library.
bool conversionsEqualOfBytes(std::string_view bytes);

}  // namespace railfix
