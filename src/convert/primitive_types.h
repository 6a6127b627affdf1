#pragma once
// What the converter knows about each digital primitive type: how many
// parameters it takes, which rule derives its pin counts from them, and which
// fields follow its model names. One table in primitive_types.cpp holds it
// all, so a new primitive type is one row there.
//
// The pin counts are 16-bit signed numbers, and every sum and product of them
// keeps only its low 16 bits: this wrap-around is part of the output format,
// so a parameter such as 70000 or -2 comes out exactly as the converter has
// always laid it out.

#include <cstdint>
#include <string_view>

namespace railfix {

using Count = std::int16_t;

// Low 16 bits of v, read as a signed number.
constexpr Count wrap16(long v) {
  return static_cast<Count>(static_cast<std::uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu));
}
constexpr Count wrappedSum(Count a, Count b) { return wrap16(long{a} + long{b}); }
constexpr Count wrappedDifference(Count a, Count b) { return wrap16(long{a} - long{b}); }
constexpr Count wrappedProduct(Count a, Count b) { return wrap16(long{a} * long{b}); }

// How the pin counts follow from the parameters P1 and P2 (pin_counts.cpp).
enum class PinRule {
  Buffer,             // W = P1, O = P1
  ExclusiveOr,        // G = 2, W = 2*P1, O = P1
  AndOr,              // G = P1, W = P1*P2, O = 1
  FlipFlop,           // C = 3, W = P1, O = 2*P1
  TwoInputFlipFlop,   // C = 3, W = 2*P1, O = 2*P1
  WidthCheck,         // G = P1, W = P1, O = 2*P1
  SetupHoldCheck,     // C = 1, G = P1, W = P1, O = 2*P1
  DelayLine,          // W = 1, O = 1
  OutputsOnly,        // W = 0, O = P1, no timing model
  Rom,                // C = 1, W = P1, O = P2
  Ram,                // C = 2, W = P1, O = 2*P2
  AnalogToDigital,    // W = 6, O = P1
  DigitalToAnalog,    // W = 3, O = P1
  ProgrammableLogic,  // W = P1, O = P2
  Gate,               // G = P1, W = P1*P2, O = P2
};

// What follows the model names (primitive_tails.cpp).
enum class PrimitiveTail {
  ParameterFields,    // name=value fields
  Stimulus,           // the stimulus command language, then name=value fields
  ProgrammableLogic,  // fields ending in the DATA program table
};

struct PrimitiveType {
  Count parameters;  // 0, 1 or 2
  PinRule pins;
  PrimitiveTail tail;
};

// The row of a lower-cased type; every type not in the table, the empty one
// included, is a plain gate with one parameter.
const PrimitiveType& primitiveType(std::string_view type);

// Tri-state variants (buf3, and3, and3a, ...) have an enable pin: the type
// holds a "3" anywhere.
inline bool hasEnablePin(std::string_view type) { return type.find('3') != std::string_view::npos; }

}  // namespace railfix
