#include "engine/statement_iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace railfix {
namespace {

TEST(IsSectionEnd, TakesEndAndItsLongerWordsButNotEnds) {
  const std::pair<const char*, bool> cases[] = {
      {".END", true},   {".end\n", true},   {".End x", true},  {".ENDX", true}, {".ending", true},
      {".ENDS", false}, {".ends x", false}, {".ENDSX", false}, {".EN", false},  {".EN D", false},
      {"END", false},   {"*.END", false},   {"", false},       {".", false},    {"X.END", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(isSectionEnd(text), expected) << text;
}

// Each statement the iterator hands over: "T " before a title's whole
// text, "S " before the unread rest of any other, and its input line.
std::vector<std::string> walk(const std::string& netlist) {
  StringSource source(netlist);
  StatementReader reader(source, 5);
  StatementIterator statements(reader);
  std::vector<std::string> seen;
  while (statements.next()) {
    const StatementBuffer& statement = statements.statement();
    seen.push_back((statements.isTitle() ? "T " + std::string(statement.whole())
                                         : "S " + std::string(statement.rest())) +
                   "@" + std::to_string(statements.line()));
  }
  return seen;
}

using Seen = std::vector<std::string>;

TEST(StatementIterator, OpensTheNetlistAndEverySectionWithATitle) {
  EXPECT_EQ(walk(""), Seen{});
  EXPECT_EQ(walk("\n  \n+ stray\nTitle\n R1 1 2\n"), (Seen{"T Title\n@4", "S R1 1 2\n@5"}));
  // What follows .END (or .ENDX) is a title whatever it looks like; .ENDS
  // ends only a subcircuit definition.
  EXPECT_EQ(walk("T\n.ends\nX1 A\n+ B\n.end\n.END\n* c\n .endx sec\nU1 AND(2)\n\n.subckt S\n"),
            (Seen{"T T\n@1", "S .ends\n@2", "S X1 A\n+ B\n@3", "S .end\n@5", "T .END\n@6", "S * c\n@7",
                  "S .endx sec\n@8", "T U1 AND(2)\n\n@9", "S .subckt S\n@11"}));
}

}  // namespace
}  // namespace railfix
