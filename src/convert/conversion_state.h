#pragma once
// The run-wide state of one conversion pass.

#include <string_view>
#include <vector>

#include "convert/subcircuit_name_registry.h"

namespace railfix {

// The facts that survive from one statement to the next.
struct ConversionState {
  bool libraryMode = false;         // the file is a library; set once before the first statement
  bool inSubcircuit = false;        // set by .SUBCKT, cleared by .ENDS; not nested
  SubcircuitNameRegistry registry;  // emptied by .END

  // Not a fact but a work table: the subcircuit-call converter's tokens,
  // kept for the whole run so that their storage is allocated once.
  std::vector<std::string_view> callTokens;
};

}  // namespace railfix
