#pragma once
// The run-wide state of one conversion pass.

#include "convert/subcircuit_name_registry.h"

namespace railfix {

// The facts that survive from one statement to the next.
struct ConversionState {
  bool libraryMode = false;         // the file is a library; set once before the first statement
  bool inSubcircuit = false;        // set by .SUBCKT, cleared by .ENDS; not nested
  SubcircuitNameRegistry registry;  // emptied by .END
  // The conversion starts inside a section whose earlier calls it does not
  // know (one piece of a netlist cut into many): until the next .END, a
  // library .SUBCKT whose name the registry lacks leaves its power pins to
  // whoever knows those calls (OutputSink::putDeferredPowerPins).
  bool earlierCallsUnknown = false;
};

}  // namespace railfix
