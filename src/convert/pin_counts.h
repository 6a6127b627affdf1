#pragma once
// How many pin nodes a digital primitive has and how they group, derived
// from its type and its parameters. The counts are 16-bit signed numbers and
// every sum and product keeps only its low 16 bits: this wrap-around is part
// of the output format, so a parameter such as 70000 or -2 comes out exactly
// as the converter has always laid it out.

#include <cstdint>
#include <string_view>

namespace railfix {

using Count = std::int16_t;

// Low 16 bits of v, read as a signed number.
constexpr Count wrap16(long v) { return static_cast<Count>(static_cast<std::uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu)); }

struct PinCounts {
  Count P1 = 1;  // first parameter of the type
  Count P2 = 1;  // second parameter
  Count NP = 1;  // number of parameters the type takes
  Count G = 1;   // inputs per gate
  Count W = 1;   // input pins
  Count O = 1;   // output pins
  Count C = 0;   // control pins, which come first
  Count E = 0;   // enable pins, between inputs and outputs
  bool timingModel = true;  // a timing model name follows the pins
  Count T = 0;   // all pins: C + W + E + O
  Count GW = 0;  // how many input pins go on one line
  Count OW = 0;  // how many output pins go on one line
};

// Parameters the (lower-cased) type takes: 0, 1 or 2.
Count parameterCount(std::string_view type);

// Fills in G, W, O, C, E, timingModel, T, GW and OW from the type and the
// parameters already in counts.
void computePinCounts(std::string_view type, PinCounts& counts);

// The line-group width for n pins: n itself up to 9, otherwise the largest
// quotient of at most 9 by a divisor from 2 to 9, or 9.
Count groupSize(Count n);

// The integer value of a parameter token: optional blanks, sign and decimal
// digits, accumulated in 32 bits and read as its low 16 bits.
Count parameterValue(std::string_view token);

}  // namespace railfix
