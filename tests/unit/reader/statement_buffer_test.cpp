/*
 * Checks how a statement's text is cut into tokens. One table of statements runs through the
 * statement's own cursor and again through a separate peeked cursor, and both must give the same
 * list. The remaining tests fix what comes after the last token, that tokens are views into the
 * statement's storage, and that a quote, brace or bar left open throws.
 */
#include "reader/statement_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace railfix {
namespace {

std::vector<std::string> tokensOf(const std::string& statement) {
  StatementBuffer in(statement);
  std::vector<std::string> tokens;
  while (!in.empty()) tokens.emplace_back(in.nextToken());
  return tokens;
}

// The same tokens through a cursor of its own, which must leave the
// statement's own cursor where it stands.
std::vector<std::string> tokensPeeked(const std::string& statement) {
  const StatementBuffer in(statement);
  TokenCursor cursor = in.peek();
  std::vector<std::string> tokens;
  while (!cursor.empty()) tokens.emplace_back(cursor.nextToken());
  EXPECT_EQ(in.rest(), statement);
  return tokens;
}

using Tokens = std::vector<std::string>;

// A "+" right after a line feed belongs to the gap, so "A\n+ 5V" gives A and 5V, while the "+"
// after a space in "R1 1 +5V" stays part of its word. Between braces the line feed and "+" are
// kept as text.
TEST(NextToken, SplitsStatementsByCharacterClass) {
  struct Case {
    std::string statement;
    Tokens tokens;
  } cases[] = {
      {"U1 AND(2) A,B Y\n", {"U1", "AND", "2", "A", "B", "Y"}},
      {"R1 1 2 {X*2}\n", {"R1", "1", "2", "{X*2}"}},
      {"V=\"a b\"\n", {"V", "=", "\"a b\""}},
      {"A=5 ;note\n", {"A", "=", "5", ";note"}},
      {"X1 A B\n\n\n+ C D\n", {"X1", "A", "B", "C", "D"}},
      {"A\n+ 5V\n", {"A", "5V"}},
      {"R1 1 +5V\n", {"R1", "1", "+5V"}},
      {"R1 1 2 {A\n+ B}\n", {"R1", "1", "2", "{A\n+ B}"}},
      {"A\xe9"
       "B\n",
       {"A", "\xe9", "B"}},
      {"a\rb\n", {"a", "\r", "b"}},
      {std::string("x\0y", 3), {"x", std::string(1, '\0'), "y"}},
      {"{a{b}c}", {"{a{", "b", "}c}"}},  // braces do not nest
      {"|a (b), c| d", {"|a (b), c|", "d"}},
      {"; a \"quote\n+ B", {"; a \"quote", "B"}},
      {"a;b;c\nd", {"a", ";b;c", "d"}},
      {"+\n+\n+ x", {"+", "x"}},
      {"=:*<>!#&[]^~?\\", {"=", ":", "*", "<", ">", "!", "#", "&", "[", "]", "^", "~", "?", "\\"}},
      {"A.$_-/+'%B", {"A.$_-/+'%B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokensOf(c.statement), c.tokens) << c.statement;
    EXPECT_EQ(tokensPeeked(c.statement), c.tokens) << c.statement;
  }
}

TEST(NextToken, GivesTheEmptyTokenOnceTheStatementIsUsedUp) {
  StatementBuffer in("A B  \n\n");
  EXPECT_EQ(in.nextToken(), "A");
  EXPECT_EQ(in.nextToken(), "B");
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(in.nextToken(), "");
  EXPECT_EQ(in.nextToken(), "");
}

TEST(NextToken, LeavesTheRestOfTheStatementInPlace) {
  StatementBuffer in("X1 A B");
  const std::string_view first = in.nextToken();
  EXPECT_EQ(in.rest(), "A B");
  const std::string_view second = in.nextToken();
  EXPECT_EQ(first, "X1");  // earlier tokens stay valid while the statement is read
  EXPECT_EQ(second, "A");
  // "X1" and one space take offsets 0 to 2, so "A" must start at offset 3 of the same storage; a
  // copied token would fail here.
  EXPECT_EQ(first.data() + 3, second.data());
}

TEST(Peek, StartsWhereTheStatementsCursorStands) {
  StatementBuffer in("X1 A B");
  in.nextToken();
  TokenCursor cursor = in.peek();
  EXPECT_EQ(cursor.nextToken(), "A");
  EXPECT_EQ(cursor.nextToken(), "B");
  EXPECT_TRUE(cursor.empty());
  EXPECT_EQ(in.rest(), "A B");
  EXPECT_EQ(in.nextToken(), "A");
}

TEST(NextToken, ThrowsAtAnExpressionThatIsNeverClosed) {
  for (const char* statement : {"A \"open", "A {open\n+ more", "A |open", "A {"}) {
    StatementBuffer in(statement);
    EXPECT_EQ(in.nextToken(), "A");
    EXPECT_THROW(in.nextToken(), UnterminatedExpression) << statement;
  }
}

TEST(StripLeadingBlanks, SkipsBlanksParenthesesAndCommasOnly) {
  // The skipping stops at "+" although a line feed precedes it: unlike the gap between tokens,
  // leading blanks take in no continuation mark.
  StatementBuffer in(" \t(,)\n+x");
  in.stripLeadingBlanks();
  EXPECT_EQ(in.rest(), "+x");
  EXPECT_EQ(leadingBlankCount("\r x"), 0u);
}

}  // namespace
}  // namespace railfix
