/*
 * Checks how parseOptions takes option words and their arguments out of a word list and records
 * them in a table of OptionSpec entries. The caller fills the table with names and argument
 * counts, and the call marks what it found there, shortens the list and returns 0. On a wrong word
 * it returns -1 and writes one message to the stream.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace railfix {
namespace {

struct Parse {
  int result;
  std::string message;
  bool library;
  bool quiet;
  std::vector<std::string> left;
};

// Runs the parser on a table of two switches without arguments. The words come by value, so the
// list returned is this copy after the parser has shortened it; table[0] is l and table[1] is q.
Parse parse(std::vector<std::string> words) {
  std::array<OptionSpec, 2> table{{{"l", 0, {}, false}, {"q", 0, {}, false}}};
  std::ostringstream diag;
  const int result = parseOptions(words, table, diag);
  return {result, diag.str(), table[0].seen, table[1].seen, words};
}

// The first word is the program's name and stays even when it begins with a slash, as
// /usr/bin/railfix does.
TEST(ParseOptions, AcceptsTheProgramsSwitchesInEitherFormAndCase) {
  struct Case {
    std::vector<std::string> words;
    bool library, quiet;
    std::vector<std::string> left;
  } cases[] = {
      {{"railfix"}, false, false, {"railfix"}},
      {{"railfix", "-q"}, false, true, {"railfix"}},
      {{"railfix", "-L", "/Q"}, true, true, {"railfix"}},
      {{"/usr/bin/railfix", "/q", "in.cir", "-l", "out"}, true, true, {"/usr/bin/railfix", "in.cir", "out"}},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.words);
    EXPECT_EQ(p.result, 0) << p.message;
    EXPECT_EQ(p.message, "");
    EXPECT_EQ(p.library, c.library);
    EXPECT_EQ(p.quiet, c.quiet);
    EXPECT_EQ(p.left, c.left);
  }
}

// Switches cannot be bundled: -lq is l with text after it, not l and q. A lone dash or slash has
// an empty name, and -L counts as a second -l.
TEST(ParseOptions, RejectsWrongOptionWordsWithTheirMessage) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"railfix", "-lq"}, "Text following option l\n"},
      {{"railfix", "-ql"}, "Text following option q\n"},
      {{"railfix", "-lib"}, "Text following option l\n"},
      {{"railfix", "-x"}, "Unknown option x\n"},
      {{"railfix", "-"}, "Unknown option \n"},
      {{"railfix", "/"}, "Unknown option \n"},
      {{"railfix", "-l", "-q", "-L"}, "Option l used more than once\n"},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.words);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.message, c.message);
  }
}

// A count of 2 takes two words, and attached text is the first of them: -oA B gives A and B, so
// keep stays. With -1 the argument is optional: -vX gives X, and a bare -w gives one empty
// optional.
TEST(ParseOptions, TakesArgumentWordsAttachedOrFollowing) {
  std::array<OptionSpec, 3> table{{{"o", 2, {}, false}, {"v", -1, {}, false}, {"w", -1, {}, false}}};
  std::vector<std::string> words{"prog", "-oA", "B", "keep", "-vX", "-w"};
  std::ostringstream diag;
  ASSERT_EQ(parseOptions(words, table, diag), 0) << diag.str();
  EXPECT_EQ(words, (std::vector<std::string>{"prog", "keep"}));
  ASSERT_EQ(table[0].args.size(), 2u);
  EXPECT_EQ(*table[0].args[0], "A");
  EXPECT_EQ(*table[0].args[1], "B");
  EXPECT_EQ(table[1].args, (std::vector<std::optional<std::string>>{"X"}));
  EXPECT_EQ(table[2].args, (std::vector<std::optional<std::string>>{std::nullopt}));

  // The table still holds the results of the first call, so this one succeeds only if the parser
  // starts each entry afresh; otherwise o would count as used twice.
  std::vector<std::string> separate{"prog", "-o", "A", "B"};
  ASSERT_EQ(parseOptions(separate, table, diag), 0);
  EXPECT_EQ(separate, (std::vector<std::string>{"prog"}));
  EXPECT_EQ(*table[0].args[1], "B");
}

TEST(ParseOptions, ReportsMissingArgumentWords) {
  std::array<OptionSpec, 1> table{{{"o", 2, {}, false}}};
  std::vector<std::string> words{"prog", "-o", "A"};
  std::ostringstream diag;
  EXPECT_EQ(parseOptions(words, table, diag), -1);
  EXPECT_EQ(diag.str(), "Not enough arguments for option o\n");
}

}  // namespace
}  // namespace railfix
