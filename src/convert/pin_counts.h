#pragma once
// How many pin nodes a digital primitive has and how they group, derived
// from the pin rule of its type and its parameters, in wrapped 16-bit counts
// (primitive_types.h).

#include <string_view>

#include "convert/primitive_types.h"

namespace railfix {

struct PinCounts {
  Count P1 = 1;             // first parameter of the type
  Count P2 = 1;             // second parameter
  Count NP = 1;             // number of parameters the type takes
  Count G = 1;              // inputs per gate
  Count W = 1;              // input pins
  Count O = 1;              // output pins
  Count C = 0;              // control pins, which come first
  Count E = 0;              // enable pins, between inputs and outputs
  bool timingModel = true;  // a timing model name follows the pins
  Count T = 0;              // all pins: C + W + E + O
  Count GW = 0;             // how many input pins go on one line
  Count OW = 0;             // how many output pins go on one line
};

// Fills in G, W, O, C, E, timingModel, T, GW and OW from the pin rule of the
// type, whether it has an enable pin, and the parameters already in counts.
void computePinCounts(PinRule rule, bool enablePin, PinCounts& counts);

// The line-group width for n pins: n itself up to 9, otherwise the largest
// quotient of at most 9 by a divisor from 2 to 9, or 9.
Count groupSize(Count n);

// The integer value of a parameter token: optional blanks, sign and decimal
// digits, accumulated in 32 bits and read as its low 16 bits.
Count parameterValue(std::string_view token);

}  // namespace railfix
