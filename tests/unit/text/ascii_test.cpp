/*
 * Pins the text helpers to ASCII rules: case is ignored or changed for A to Z only, bytes above
 * 0x7F must match exactly, and a carriage return is not a blank to trim.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

namespace railfix {
namespace {

// ".ENDS" also matches ".END" over 4 characters, so code that tells the two apart has to try
// ".ENDS" first. A statement shorter than n, such as ".sub" against 7 characters, does not match.
TEST(PrefixEqualsIgnoreCase, MatchesDotCommandsTheWayTheDispatchNeeds) {
  struct Case {
    const char* statement;
    const char* keyword;
    std::size_t n;
    bool expected;
  } cases[] = {
      {".end\n", ".END", 4, true},      {".ENDS\n", ".END", 4, true},   {".END", ".ENDS", 5, false},
      {".END\n", ".ENDS", 5, false},    {".ends x", ".ENDS", 5, true},  {".sub", ".SUBCKT", 7, false},
      {".SubCkt A", ".SUBCKT", 7, true}, {".Model", ".MODEL", 6, true}, {"", ".END", 4, false},
      {"", "", 0, true},                {".e\xc9nd", ".E\xc9ND", 5, true}, {".\xe9nd", ".\xc9ND", 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefixEqualsIgnoreCase(c.statement, c.keyword, c.n), c.expected) << c.statement << " / " << c.keyword;
  }
}

TEST(EqualsIgnoreCase, ComparesWholeStringsAndAsciiLettersOnly) {
  EXPECT_TRUE(equalsIgnoreCase("Params", "PARAMS"));
  EXPECT_FALSE(equalsIgnoreCase("PARAMS:", "PARAMS"));
  EXPECT_FALSE(equalsIgnoreCase("PARAM", "PARAMS"));
  EXPECT_FALSE(equalsIgnoreCase("\xe9", "\xc9"));  // Latin-1 letters are not ASCII letters
  EXPECT_TRUE(equalsIgnoreCase("", ""));
}

TEST(CaseMapping, ChangesAsciiLettersOnly) {
  std::string s = "aZ09_\xe9;";
  toUpperAscii(s);
  EXPECT_EQ(s, "AZ09_\xe9;");
  toLowerAscii(s);
  EXPECT_EQ(s, "az09_\xe9;");
}

TEST(TrimBlanks, RemovesSpacesTabsAndLineFeedsButNotCarriageReturns) {
  std::string s = " \t name.cir \n";
  trimBlanks(s);
  EXPECT_EQ(s, "name.cir");
  std::string cr = "\r name \r";
  trimBlanks(cr);
  // Trimming stops at the outer CRs, so the spaces inside them stay as well.
  EXPECT_EQ(cr, "\r name \r");
  std::string blank = " \t\n";
  trimBlanks(blank);
  EXPECT_EQ(blank, "");
}

}  // namespace
}  // namespace railfix
