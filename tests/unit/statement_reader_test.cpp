/*
 * Runs short netlists held in memory through StatementReader and checks the statements returned,
 * the line each begins on, the line end style and the handling of a read error. The helper
 * statementsOf collects everything until readStatement returns false, so its lists start with the
 * priming call's result, which is empty unless blank or continuation lines come before the title.
 */
#include "reader/statement_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace railfix {
namespace {

// What readStatement returns for input, the priming call's result first.
std::vector<std::string> statementsOf(const std::string& input, std::size_t blockSize = 7) {
  StringSource source(input);
  StatementReader reader(source, blockSize);
  StatementBuffer statement;
  std::vector<std::string> statements;
  while (reader.readStatement(statement)) statements.emplace_back(statement.whole());
  return statements;
}

using Statements = std::vector<std::string>;

// Blank and "+" lines extend the statement before them; any other line begins a new one with its
// leading blanks, parentheses and commas removed. So "\t(,R1 1 2\n  ,\n" gives "R1 1 2\n\n", the
// second line feed being all that is left of the blank line.
TEST(ReadStatement, AssemblesStatementsFromLines) {
  struct Case {
    std::string input;
    Statements statements;
  } cases[] = {
      {"", {""}},
      {"title\n", {"", "title\n"}},
      {"\n  \n+ x\nTitle\n", {"\n\n+ x\n", "Title\n"}},
      {"T\nX1 A B\n\n   + C D\nR1\n", {"", "T\n", "X1 A B\n\n+ C D\n", "R1\n"}},
      {"T\n\t(,R1 1 2\n  ,\n", {"", "T\n", "R1 1 2\n\n"}},
      {"T\nlast", {"", "T\n", "last"}},
      {"T\n   ", {"", "T\n\n"}},
      {"T\r\nA\r\n+ B\r\nC\r\r\nD\rE\n", {"", "T\n", "A\n+ B\n", "C\r\n", "D\rE\n"}},
      {"T\nA\r", {"", "T\n", "A\r"}},
      {std::string("T\n\0x\n", 5), {"", "T\n", std::string("\0x\n", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statementsOf(c.input), c.statements) << c.input;
    // Small and large blocks must give the same statements, wherever a block boundary cuts a line
    // or a CR LF pair.
    EXPECT_EQ(statementsOf(c.input, 1 << 16), c.statements) << c.input;
  }
}

TEST(ReadStatement, ReadsLongLinesWhole) {
  const std::string line = "R1 " + std::string(300000, 'x') + "\n";
  EXPECT_EQ(statementsOf("T\n" + line + "C\n", 4096), (Statements{"", "T\n", line, "C\n"}));
}

TEST(ReadStatement, KnowsWhereEachStatementBeganAndTheLineEndStyle) {
  StringSource source("T\r\n\nA\n+ B\nC\n");
  StatementReader reader(source);
  StatementBuffer statement;
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_TRUE(reader.firstLineEndsInCrLf());
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 1);
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 3);
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 5);
  EXPECT_FALSE(reader.readStatement(statement));
  // Once the input has ended, asking again must go on returning false.
  EXPECT_FALSE(reader.readStatement(statement));
}

// The first line alone decides the style: the CR LF after A changes nothing.
TEST(ReadStatement, AFirstLineWithAPlainLineFeedKeepsLineFeeds) {
  StringSource source("T\nA\r\n");
  StatementReader reader(source);
  StatementBuffer statement;
  reader.readStatement(statement);
  EXPECT_FALSE(reader.firstLineEndsInCrLf());
}

class FailingSource final : public ByteSource {
 public:
  long read(char* data, std::size_t n) override {
    if (served_) {
      errno = EIO;
      return -1;
    }
    // The flag is set before the bytes are handed over, so the next call reports EIO and the
    // reader meets the error only after it has received both lines.
    served_ = true;
    const std::string text = "T\nA\n";
    text.copy(data, n);
    return static_cast<long>(text.size());
  }

 private:
  bool served_ = false;
};

TEST(ReadStatement, EndsTheInputAtAReadErrorAndSaysSo) {
  FailingSource source;
  StatementReader reader(source);
  StatementBuffer statement;
  int statements = 0;
  while (reader.readStatement(statement)) ++statements;
  EXPECT_EQ(statements, 3);  // the priming call, T and A
  EXPECT_TRUE(reader.readFailed());
  EXPECT_EQ(reader.readError(), EIO);
}

}  // namespace
}  // namespace railfix
