// The two conversions compared as they run: equal, different, one ending
// before the other, and outputs far larger than the channel between them.

#include "engine/conversion_comparison.h"

#include <gtest/gtest.h>

#include <string>

namespace railfix {
namespace {

bool equalOf(const std::string& forCircuit, const std::string& forLibrary) {
  StringSource circuit(forCircuit);
  StringSource library(forLibrary);
  return conversionsEqual(circuit, library);
}

// Nothing that the kind changes: the same bytes either way.
const std::string kEither =
    "Models\n"
    ".MODEL D0_GATE UGATE (TPLH=1 TPHL=2)\n"
    "U7 BUF A B D0_GATE IO_STD\n";

std::string times(const std::string& text, std::size_t count) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) all += text;
  return all;
}

TEST(ConversionsEqual, TellsTheSameBytesFromADifferenceAnywhereAndFromAnEndBeforeTheOther) {
  EXPECT_TRUE(equalOf(kEither, kEither));
  EXPECT_TRUE(equalOf("", ""));
  const std::string library = "Gates\n.SUBCKT G A Y\nU1 INV A Y D0_GATE IO_STD\n.ENDS\n";
  EXPECT_FALSE(equalOf(library, library));
  EXPECT_FALSE(equalOf(kEither, kEither + "R1 1 2 3\n"));
  EXPECT_FALSE(equalOf(kEither + "R1 1 2 3\n", kEither));
  // Many megabytes, far more than the channel holds: the circuit's side waits
  // for the comparison, and a difference at the very end still counts.
  const std::string large = kEither + times("U8 BUF A B D0_GATE IO_STD\nR1 1 2 3\n", 200000);
  ASSERT_GT(large.size(), 4 * kChannelBytes);
  EXPECT_TRUE(equalOf(large, large));
  EXPECT_FALSE(equalOf(large, large + "X1 A B SUB\n"));
  EXPECT_FALSE(equalOf(large + "R2 1 2 3\n", large));
  // A difference early stops both long before the end.
  EXPECT_FALSE(equalOf(library + large, library + large));
}

}  // namespace
}  // namespace railfix
