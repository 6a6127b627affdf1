#include "convert/pin_counts.h"

#include <cstddef>

namespace railfix {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

// Every name is a literal, so each test is a length check and a comparison
// of known size, which the compiler does in place, without a call.
template <std::size_t... N>
bool isOneOf(std::string_view type, const char (&... names)[N]) {
  return ((type == std::string_view(names, N - 1)) || ...);
}

Count sum(Count a, Count b) { return wrap16(long{a} + long{b}); }
Count product(Count a, Count b) { return wrap16(long{a} * long{b}); }

}  // namespace

Count parameterCount(std::string_view type) {
  if (isOneOf(type, "anda", "nanda", "ora", "nora", "ao", "oa", "aoi", "oai", "and3a", "nand3a", "or3a", "nor3a",
              "rom", "ram", "stim") ||
      startsWith(type, "pl")) {
    return 2;
  }
  if (isOneOf(type, "buf", "inv", "xor", "nxor", "buf3", "inv3", "xor3", "nxor3", "dlyline")) return 0;
  return 1;
}

void computePinCounts(std::string_view type, PinCounts& c) {
  const Count p1 = c.P1;
  const Count p2 = c.P2;
  const Count twiceP1 = product(2, p1);
  if (startsWith(type, "buf") || startsWith(type, "inv")) {
    c.W = p1, c.O = p1;
  } else if (startsWith(type, "xor") || startsWith(type, "nxor")) {
    c.G = 2, c.W = twiceP1, c.O = p1;
  } else if (startsWith(type, "ao") || startsWith(type, "oa")) {
    c.G = p1, c.W = product(p1, p2), c.O = 1;
  } else if (isOneOf(type, "dff", "dltch")) {
    c.C = 3, c.W = p1, c.O = twiceP1;
  } else if (isOneOf(type, "jkff", "srff")) {
    c.C = 3, c.W = twiceP1, c.O = twiceP1;
  } else if (type == "wdthck") {
    c.G = p1, c.W = p1, c.O = twiceP1;
  } else if (type == "suhdck") {
    c.C = 1, c.G = p1, c.W = p1, c.O = twiceP1;
  } else if (type == "dlyline") {
    c.W = 1, c.O = 1;
  } else if (isOneOf(type, "pullup", "pulldn", "stim")) {
    c.W = 0, c.O = p1, c.timingModel = false;
  } else if (type == "rom") {
    c.C = 1, c.W = p1, c.O = p2;
  } else if (type == "ram") {
    c.C = 2, c.W = p1, c.O = product(2, p2);
  } else if (type == "adc") {
    c.W = 6, c.O = p1;
  } else if (type == "dac") {
    c.W = 3, c.O = p1;
  } else if (startsWith(type, "pl")) {
    c.W = p1, c.O = p2;
  } else {
    c.G = p1, c.W = product(p1, p2), c.O = p2;
  }
  // Tri-state variants (buf3, and3, and3a, ...) have an enable pin.
  c.E = type.find('3') != std::string_view::npos ? 1 : 0;
  c.T = sum(sum(sum(c.C, c.W), c.E), c.O);
  c.GW = groupSize(c.G == 1 ? c.W : c.G);
  c.OW = groupSize(c.O);
}

Count groupSize(Count n) {
  if (n <= 9) return n;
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
  // Unsigned 32-bit arithmetic wraps like the original 32-bit accumulator.
  std::uint32_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(token[i] - '0');
  }
  if (negative) value = 0u - value;
  return wrap16(static_cast<long>(value));
}

}  // namespace railfix
