#include "convert/primitive_types.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace railfix {

namespace {

enum class Match { Exact, Prefix };

struct TypeRow {
  std::string_view name;
  Match match;
  PrimitiveType type;
};

constexpr PrimitiveTail kFields = PrimitiveTail::ParameterFields;

// The first row that matches wins. A prefix row takes every type that starts
// with its name, so the exact names it shares (buf, buf3, ...) stand before
// it; no other row overlaps another.
constexpr TypeRow kTypes[] = {
    // name, match, {parameters, pin rule, fields after the model names}
    {"buf", Match::Exact, {0, PinRule::Buffer, kFields}},
    {"buf3", Match::Exact, {0, PinRule::Buffer, kFields}},
    {"inv", Match::Exact, {0, PinRule::Buffer, kFields}},
    {"inv3", Match::Exact, {0, PinRule::Buffer, kFields}},
    {"buf", Match::Prefix, {1, PinRule::Buffer, kFields}},  // bufa, buf3a, ...
    {"inv", Match::Prefix, {1, PinRule::Buffer, kFields}},
    {"xor", Match::Exact, {0, PinRule::ExclusiveOr, kFields}},
    {"xor3", Match::Exact, {0, PinRule::ExclusiveOr, kFields}},
    {"nxor", Match::Exact, {0, PinRule::ExclusiveOr, kFields}},
    {"nxor3", Match::Exact, {0, PinRule::ExclusiveOr, kFields}},
    {"xor", Match::Prefix, {1, PinRule::ExclusiveOr, kFields}},
    {"nxor", Match::Prefix, {1, PinRule::ExclusiveOr, kFields}},
    {"ao", Match::Exact, {2, PinRule::AndOr, kFields}},
    {"aoi", Match::Exact, {2, PinRule::AndOr, kFields}},
    {"oa", Match::Exact, {2, PinRule::AndOr, kFields}},
    {"oai", Match::Exact, {2, PinRule::AndOr, kFields}},
    {"ao", Match::Prefix, {1, PinRule::AndOr, kFields}},
    {"oa", Match::Prefix, {1, PinRule::AndOr, kFields}},
    {"dff", Match::Exact, {1, PinRule::FlipFlop, kFields}},
    {"dltch", Match::Exact, {1, PinRule::FlipFlop, kFields}},
    {"jkff", Match::Exact, {1, PinRule::TwoInputFlipFlop, kFields}},
    {"srff", Match::Exact, {1, PinRule::TwoInputFlipFlop, kFields}},
    {"wdthck", Match::Exact, {1, PinRule::WidthCheck, kFields}},
    {"suhdck", Match::Exact, {1, PinRule::SetupHoldCheck, kFields}},
    {"dlyline", Match::Exact, {0, PinRule::DelayLine, kFields}},
    {"pullup", Match::Exact, {1, PinRule::OutputsOnly, kFields}},
    {"pulldn", Match::Exact, {1, PinRule::OutputsOnly, kFields}},
    {"stim", Match::Exact, {2, PinRule::OutputsOnly, PrimitiveTail::Stimulus}},
    {"rom", Match::Exact, {2, PinRule::Rom, kFields}},
    {"ram", Match::Exact, {2, PinRule::Ram, kFields}},
    {"adc", Match::Exact, {1, PinRule::AnalogToDigital, kFields}},
    {"dac", Match::Exact, {1, PinRule::DigitalToAnalog, kFields}},
    {"pl", Match::Prefix, {2, PinRule::ProgrammableLogic, PrimitiveTail::ProgrammableLogic}},
    // Gates whose name ends in "a" take a second parameter, the gate count.
    {"anda", Match::Exact, {2, PinRule::Gate, kFields}},
    {"nanda", Match::Exact, {2, PinRule::Gate, kFields}},
    {"ora", Match::Exact, {2, PinRule::Gate, kFields}},
    {"nora", Match::Exact, {2, PinRule::Gate, kFields}},
    {"and3a", Match::Exact, {2, PinRule::Gate, kFields}},
    {"nand3a", Match::Exact, {2, PinRule::Gate, kFields}},
    {"or3a", Match::Exact, {2, PinRule::Gate, kFields}},
    {"nor3a", Match::Exact, {2, PinRule::Gate, kFields}},
};

// and, nand, or, nor, ... and every unknown type.
constexpr PrimitiveType kPlainGate = {1, PinRule::Gate, kFields};

bool matches(const TypeRow& row, std::string_view type) {
  return row.match == Match::Exact ? type == row.name : type.starts_with(row.name);
}

// The rows of each first letter a to z, in the table's order (so the first
// that matches still wins), ended by kNoRow: a type is held only to the few
// rows that share its first letter, one lookup away, where a walk down the
// table would test forty first letters for the plain gates at its end.
constexpr std::size_t kRowsPerLetter = 8;
constexpr unsigned char kNoRow = 0xFF;
using LetterRows = std::array<std::array<unsigned char, kRowsPerLetter>, 26>;

constexpr LetterRows indexByFirstLetter() {
  LetterRows index{};
  for (auto& rows : index) rows.fill(kNoRow);
  for (std::size_t row = 0; row < std::size(kTypes); ++row) {
    auto& rows = index[static_cast<std::size_t>(kTypes[row].name[0] - 'a')];
    std::size_t slot = 0;
    while (rows[slot] != kNoRow) ++slot;
    rows[slot] = static_cast<unsigned char>(row);
  }
  return index;
}

constexpr LetterRows kRowsByLetter = indexByFirstLetter();

// Every letter leaves one slot free at least, the end of its list.
constexpr bool leavesAnEndOfList() {
  for (const auto& rows : kRowsByLetter) {
    if (rows[kRowsPerLetter - 1] != kNoRow) return false;
  }
  return true;
}
static_assert(leavesAnEndOfList());

}  // namespace

const PrimitiveType& primitiveType(std::string_view type) {
  if (type.empty() || type[0] < 'a' || type[0] > 'z') return kPlainGate;
  for (const unsigned char row : kRowsByLetter[static_cast<std::size_t>(type[0] - 'a')]) {
    if (row == kNoRow) break;
    if (matches(kTypes[row], type)) return kTypes[row].type;
  }
  return kPlainGate;
}

}  // namespace railfix
