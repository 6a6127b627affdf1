#pragma once
// Looks through a netlist for digital power nodes that are already there: a
// file converted once names $G_DPWR and $G_DGND, or DPWR and DGND pins, and
// converting it again would add them a second time.

#include "reader/byte_source.h"

namespace railfix {

// The input line of the first statement that names $G_DPWR or $G_DGND, or
// both DPWR and DGND (in any letter case, as tokens); 0 when none does.
// Titles, comment lines and comments are not looked at.
long findPowerNodes(ByteSource& netlist);

}  // namespace railfix
