// A file's class from the tally of its statements.

#include "findings/conversion_tally.h"

#include <gtest/gtest.h>

namespace railfix {
namespace {

// The kind is fixed to Primitive, so a test that needs another kind builds its PowerNodeCheck by
// hand, as the Call named X7 below does.
PowerNodeCheck check(PowerNodes nodes, const char* name = "U1") { return {nodes, PoweredKind::Primitive, name}; }

TEST(ConversionTally, CountsOnlyStatementsThatGetPowerNodesAndKeepsTheFirstOfEach) {
  ConversionTally tally;
  tally.add(check(PowerNodes::NotGiven, "N1"), 2);
  tally.add(check(PowerNodes::Present, "U1"), 3);
  tally.add({PowerNodes::Missing, PoweredKind::Call, "X7"}, 5);
  tally.add(check(PowerNodes::Present, "U2"), 8);
  tally.add(check(PowerNodes::Missing, "U3"), 9);
  EXPECT_EQ(tally.powered, 4);
  EXPECT_EQ(tally.converted, 2);
  EXPECT_EQ(tally.firstConverted.inputLine, 3);
  EXPECT_EQ(tally.firstConverted.name, "U1");
  EXPECT_EQ(tally.firstToConvert.inputLine, 5);
  EXPECT_EQ(tally.firstToConvert.kind, PoweredKind::Call);
  EXPECT_EQ(tally.firstToConvert.name, "X7");
}

TEST(ClassifyFile, FollowsFromTheTallyAndWhetherTheBytesChange) {
  struct Case {
    long powered, converted;
    // Decides the class only in the rows with no powered statement: 3 of 3 is Converted either
    // way, while 0 of 0 is LayoutOnly or Unchanged.
    bool bytesChanged;
    FileClass expected;
    const char* name;
  } cases[] = {
      {3, 3, true, FileClass::Converted, "converted"},
      {3, 3, false, FileClass::Converted, "converted"},
      {3, 1, true, FileClass::PartlyConverted, "partly converted"},
      {3, 2, true, FileClass::PartlyConverted, "partly converted"},
      {3, 0, true, FileClass::ToConvert, "to convert"},
      {0, 0, true, FileClass::LayoutOnly, "layout only"},
      {0, 0, false, FileClass::Unchanged, "unchanged"},
  };
  for (const Case& c : cases) {
    ConversionTally tally;
    // The counts are set directly, without add(), so the first statements stay unset and the
    // expected class has to follow from the two counts and the flag.
    tally.powered = c.powered;
    tally.converted = c.converted;
    const FileClass got = classifyFile(tally, c.bytesChanged);
    EXPECT_EQ(got, c.expected) << c.powered << " " << c.converted << " " << c.bytesChanged;
    EXPECT_EQ(fileClassName(got), c.name);
  }
}

}  // namespace
}  // namespace railfix
