/*
 * Checks the arithmetic that sizes a digital primitive's pin lists, with tables of worked values.
 * A lower-cased type name goes through primitiveType, which tells how many parameters to read,
 * which fields end the statement and which pin rule applies. That rule, the enable flag and the
 * two parameter values then go to computePinCounts. Counts are sixteen bits wide, and the tables
 * hold the wrapped results as the expected ones.
 */
#include "convert/pin_counts.h"

#include <gtest/gtest.h>

namespace railfix {
namespace {

// Up to nine pins stay on one line, and zero and negative counts come back unchanged. Above that
// an even split is preferred: 12 gives two lines of 6, and 24 three lines of 8. Where none is
// found the size is 9, so 11 becomes 9 and 2; 100 also gets 9, though lines of 5 would divide it.
TEST(GroupSize, SplitsLongPinListsIntoEvenLines) {
  const std::pair<Count, Count> cases[] = {{0, 0},  {1, 1},  {9, 9},   {10, 5},  {11, 9},     {12, 6},
                                           {16, 8}, {20, 5}, {24, 8},  {27, 9},  {81, 9},     {100, 9},
                                           {-2, -2}, {-32768, -32768}, {32767, 9}, {18, 9}};
  for (const auto& [n, size] : cases) EXPECT_EQ(groupSize(n), size) << n;
}

// Leading blanks are skipped and reading stops at the first character that is not a digit; without
// digits the value is 0. Only the low sixteen bits are kept, as signed: 70000 - 65536 = 4464, and
// 32768 becomes -32768.
TEST(ParameterValue, ReadsASignedDecimalPrefixAsSixteenBits) {
  const std::pair<const char*, Count> cases[] = {
      {"2", 2},         {"+7", 7},   {"-2", -2},     {"  \t12x", 12}, {"N", 0},           {"", 0},
      {"-", 0},         {"3.5", 3},  {"70000", 4464}, {"32768", -32768}, {"65535", -1},   {"-65536", 0},
      {"4294967297", 1}, {"\"4\"", 0}, {"12ns", 12},
  };
  for (const auto& [token, value] : cases) EXPECT_EQ(parameterValue(token), value) << token;
}

// An unknown or empty type gets one parameter. So does ANDA, where anda gets two: the function
// does not fold case, so the caller must do it first.
TEST(PrimitiveType, TakesItsParameterCountFromTheLowerCasedType) {
  const std::pair<const char*, Count> cases[] = {
      {"anda", 2}, {"oai", 2},  {"nor3a", 2}, {"rom", 2},  {"stim", 2},   {"pld", 2},  {"plor", 2},
      {"buf", 0},  {"inv3", 0}, {"nxor3", 0}, {"dlyline", 0}, {"and", 1}, {"bufa", 1}, {"", 1},
      {"p", 1},    {"ANDA", 1},
  };
  for (const auto& [type, np] : cases) EXPECT_EQ(primitiveType(type).parameters, np) << type;
}

// The name stim must match whole, so stim3 falls back to parameter fields, while pl is enough as a
// prefix: plor counts as programmable logic, pullup does not.
TEST(PrimitiveType, ChoosesTheFieldsAfterTheModelNames) {
  const std::pair<const char*, PrimitiveTail> cases[] = {
      {"stim", PrimitiveTail::Stimulus},          {"pld", PrimitiveTail::ProgrammableLogic},
      {"pl", PrimitiveTail::ProgrammableLogic},   {"plor", PrimitiveTail::ProgrammableLogic},
      {"stim3", PrimitiveTail::ParameterFields},  {"STIM", PrimitiveTail::ParameterFields},
      {"p", PrimitiveTail::ParameterFields},      {"pullup", PrimitiveTail::ParameterFields},
      {"and", PrimitiveTail::ParameterFields},    {"", PrimitiveTail::ParameterFields},
  };
  for (const auto& [type, tail] : cases) EXPECT_EQ(primitiveType(type).tail, tail) << type;
}

// One row: the type and its two parameter values, then the results expected for them.
struct CountsCase {
  const char* type;
  Count p1, p2;
  // expected
  Count C, W, E, O, T, GW, OW;
  bool timing;
};

// In each row T is the sum C + W + E + O, cut to sixteen bits. For nand(200,200), 200 * 200 =
// 40000 wraps to -25536, and adding 200 gives -25336. Zero and negative parameters are carried
// through the same sums without being refused.
TEST(ComputePinCounts, FollowsTheTypeTableRowByRow) {
  const CountsCase cases[] = {
      {"and", 2, 1, 0, 2, 0, 1, 3, 2, 1, true},
      {"rom", 4, 8, 1, 4, 0, 8, 13, 4, 8, true},
      {"buf", 1, 1, 0, 1, 0, 1, 2, 1, 1, true},
      {"bufa", 3, 1, 0, 3, 0, 3, 6, 3, 3, true},
      {"buf3", 1, 1, 0, 1, 1, 1, 3, 1, 1, true},
      {"xor", 1, 1, 0, 2, 0, 1, 3, 2, 1, true},
      {"nxora", 3, 1, 0, 6, 0, 3, 9, 2, 3, true},
      {"aoi", 2, 3, 0, 6, 0, 1, 7, 2, 1, true},
      {"oa", 3, 4, 0, 12, 0, 1, 13, 3, 1, true},
      {"dff", 1, 1, 3, 1, 0, 2, 6, 1, 2, true},
      {"dltch", 4, 1, 3, 4, 0, 8, 15, 4, 8, true},
      {"jkff", 2, 1, 3, 4, 0, 4, 11, 4, 4, true},
      {"srff", 1, 1, 3, 2, 0, 2, 7, 2, 2, true},
      {"wdthck", 3, 1, 0, 3, 0, 6, 9, 3, 6, true},
      {"suhdck", 2, 1, 1, 2, 0, 4, 7, 2, 4, true},
      {"dlyline", 1, 1, 0, 1, 0, 1, 2, 1, 1, true},
      {"pullup", 4, 1, 0, 0, 0, 4, 4, 0, 4, false},
      {"pulldn", 12, 1, 0, 0, 0, 12, 12, 0, 6, false},
      {"stim", 1, 1, 0, 0, 0, 1, 1, 0, 1, false},
      {"ram", 1, 4, 2, 1, 0, 8, 11, 1, 8, true},
      {"ram", 0, 4, 2, 0, 0, 8, 10, 0, 8, true},
      {"adc", 4, 1, 0, 6, 0, 4, 10, 6, 4, true},
      {"dac", 8, 1, 0, 3, 0, 8, 11, 3, 8, true},
      {"pld", 16, 8, 0, 16, 0, 8, 24, 8, 8, true},
      {"and3", 10, 1, 0, 10, 1, 1, 12, 5, 1, true},
      {"nand3a", 2, 2, 0, 4, 1, 2, 7, 2, 2, true},
      {"", 0, 1, 0, 0, 0, 1, 1, 0, 1, true},
      {"and", -2, 1, 0, -2, 0, 1, -1, -2, 1, true},
      {"and", 4464, 1, 0, 4464, 0, 1, 4465, 9, 1, true},
      {"and", 0, 1, 0, 0, 0, 1, 1, 0, 1, true},
      {"anda", 4, 0, 0, 0, 0, 0, 0, 4, 0, true},
      {"nand", 200, 200, 0, -25536, 0, 200, -25336, 9, 9, true},  // 40000 wraps
      {"buf", 32767, 1, 0, 32767, 0, 32767, -2, 9, 9, true},
  };
  for (const CountsCase& c : cases) {
    // A new object for each row keeps one row's results out of the next. P1 and P2 must be set
    // before the call, which reads them from the object it fills.
    PinCounts counts;
    counts.P1 = c.p1;
    counts.P2 = c.p2;
    computePinCounts(primitiveType(c.type).pins, hasEnablePin(c.type), counts);
    SCOPED_TRACE(std::string(c.type) + "(" + std::to_string(c.p1) + "," + std::to_string(c.p2) + ")");
    EXPECT_EQ(counts.C, c.C);
    EXPECT_EQ(counts.W, c.W);
    EXPECT_EQ(counts.E, c.E);
    EXPECT_EQ(counts.O, c.O);
    EXPECT_EQ(counts.T, c.T);
    EXPECT_EQ(counts.GW, c.GW);
    EXPECT_EQ(counts.OW, c.OW);
    EXPECT_EQ(counts.timingModel, c.timing);
  }
}

}  // namespace
}  // namespace railfix
