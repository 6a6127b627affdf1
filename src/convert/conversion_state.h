#pragma once
// The run-wide state of one conversion pass.

#include "convert/subcircuit_name_registry.h"

namespace railfix {

// The facts that survive from one statement to the next.
struct ConversionState {
  bool libraryMode = false;         // the file is a library; set once before the first statement
  bool inSubcircuit = false;        // set by .SUBCKT, cleared by .ENDS; not nested
  SubcircuitNameRegistry registry;  // emptied by .END
};

}  // namespace railfix
