/*
 * Turns a primitive's parameters into pin counts and line-group widths. Numbers read by
 * parameterValue serve as P1 and P2; computePinCounts applies the type's rule to them, totals the
 * pins and gets the widths from groupSize. Since counts wrap, zero and negative ones can reach the
 * later steps.
 */
#include "convert/pin_counts.h"

#include <cstddef>

namespace railfix {

// Rules set only what differs from the PinCounts defaults, so pass a fresh object: an old G, C or
// timingModel would survive.
void computePinCounts(PinRule rule, bool enablePin, PinCounts& c) {
  const Count p1 = c.P1;
  const Count p2 = c.P2;
  const Count twiceP1 = wrappedProduct(2, p1);
  // One rule a line, as a table.
  // clang-format off
  switch (rule) {
    case PinRule::Buffer: c.W = p1, c.O = p1; break;
    case PinRule::ExclusiveOr: c.G = 2, c.W = twiceP1, c.O = p1; break;
    case PinRule::AndOr: c.G = p1, c.W = wrappedProduct(p1, p2), c.O = 1; break;
    case PinRule::FlipFlop: c.C = 3, c.W = p1, c.O = twiceP1; break;
    case PinRule::TwoInputFlipFlop: c.C = 3, c.W = twiceP1, c.O = twiceP1; break;
    case PinRule::WidthCheck: c.G = p1, c.W = p1, c.O = twiceP1; break;
    case PinRule::SetupHoldCheck: c.C = 1, c.G = p1, c.W = p1, c.O = twiceP1; break;
    case PinRule::DelayLine: c.W = 1, c.O = 1; break;
    case PinRule::OutputsOnly: c.W = 0, c.O = p1, c.timingModel = false; break;
    case PinRule::Rom: c.C = 1, c.W = p1, c.O = p2; break;
    case PinRule::Ram: c.C = 2, c.W = p1, c.O = wrappedProduct(2, p2); break;
    case PinRule::AnalogToDigital: c.W = 6, c.O = p1; break;
    case PinRule::DigitalToAnalog: c.W = 3, c.O = p1; break;
    case PinRule::ProgrammableLogic: c.W = p1, c.O = p2; break;
    case PinRule::Gate: c.G = p1, c.W = wrappedProduct(p1, p2), c.O = p2; break;
  }
  // clang-format on
  c.E = enablePin ? 1 : 0;
  c.T = wrappedSum(wrappedSum(wrappedSum(c.C, c.W), c.E), c.O);
  // G of 1 means ungrouped inputs, so W is split instead: Buffer with P1 = 12 gives 6.
  c.GW = groupSize(c.G == 1 ? c.W : c.G);
  c.OW = groupSize(c.O);
}

Count groupSize(Count n) {
  // Zero and negative counts also return unchanged.
  if (n <= 9) return n;
  // The smallest divisor gives the largest quotient: for 20, 2 gives 10, too wide, 3 leaves a
  // remainder, 4 gives 5.
  for (Count d = 2; d <= 9; ++d) {
    if (n % d == 0 && n / d <= 9) return static_cast<Count>(n / d);
  }
  return 9;
}

Count parameterValue(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  // Accumulated in unsigned 32 bits, where going past 2^32 wraps, as the
  // format wants, instead of overflowing.
  std::uint32_t value = 0;
  // Stops at the first non-digit; without digits the value is 0.
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(token[i] - '0');
  }
  if (negative) value = 0u - value;
  return wrap16(static_cast<long>(value));
}

}  // namespace railfix
