/*
 * Feeds netlist text from memory through StatementReader and compares the statements that come
 * back, their starting lines and the line end style. Fixed tables cover the known shapes; random
 * netlists are checked against a plain line-by-line model, statementsByTheRules, at block sizes
 * from one byte to 64 KiB. The same model checks joined statements, which must split back into the
 * single ones. In every test the first readStatement call is the priming one, and the title comes
 * with the second.
 */
#include "reader/statement_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace railfix {
namespace {

// What readStatement returns for input, the priming call's result first.
std::vector<std::string> statementsOf(const std::string& input, std::size_t blockSize = 7) {
  StringSource source(input);
  // The default of 7 is shorter than a line such as "   + C D\n" with its 9 bytes, so such lines
  // have to be put together across blocks.
  StatementReader reader(source, blockSize);
  StatementBuffer statement;
  std::vector<std::string> statements;
  while (reader.readStatement(statement)) statements.emplace_back(statement.whole());
  return statements;
}

using Statements = std::vector<std::string>;

// A blank line is reduced to its line feed and added to the statement before it, and a
// continuation line loses the blanks ahead of its "+". Lines of either kind ahead of the title
// land in the priming result. Of the CRs before a line feed just one is dropped, so "C\r\r\n"
// gives "C\r\n", and a CR with no line feed after it stays.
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
    // A block of 65536 bytes holds any of these inputs whole, so the result must not depend on
    // where blocks end.
    EXPECT_EQ(statementsOf(c.input, 1 << 16), c.statements) << c.input;
  }
}

// The reader's rules spelled out line by line: the statements it returns
// for input, the priming call's first, each with the line it begins on.
struct Read {
  std::string text;
  long line;
  // EXPECT_EQ on whole vectors needs this comparison; it makes a wrong line number fail as surely
  // as wrong text.
  bool operator==(const Read&) const = default;
};

std::vector<Read> statementsByTheRules(const std::string& input) {
  // The priming entry is there before any line is read, so back() is valid even when the input
  // opens with a blank or "+" line, and empty input still gives one statement.
  std::vector<Read> statements = {{"", 1}};
  long number = 0;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t lf = input.find('\n', at);
    const std::size_t next = lf == std::string::npos ? input.size() : lf + 1;
    std::string line = input.substr(at, next - at);
    at = next;
    ++number;
    // Erasing one byte at size - 2 takes out the CR and keeps the line feed. It has to come before
    // the blanks are counted, because a CR is no blank: " (,)\r\n" counts as a blank line only
    // once its CR is gone.
    if (line.size() >= 2 && line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
    const std::size_t text = leadingBlankCount(line);
    if (text == line.size()) {
      // The count includes the line feed, so it reaches the line's size for blank lines. A last
      // line of blanks without a line feed gets one here too: "T\n   " gives "T\n\n".
      statements.back().text += '\n';
    } else if (line[text] == '+') {
      statements.back().text += line.substr(text);
    } else {
      statements.push_back({line.substr(text), number});
    }
  }
  return statements;
}

// What the reader returns; askEvery says for which statements it is asked
// for the line (0: none), which it must know whether or not it was asked
// for the statements before.
std::vector<Read> statementsRead(const std::string& input, std::size_t blockSize, int askEvery) {
  StringSource source(input);
  StatementReader reader(source, blockSize);
  StatementBuffer statement;
  std::vector<Read> statements;
  for (int n = 0; reader.readStatement(statement); ++n) {
    // With askEvery 5 the line is asked for at statements 0, 5, 10 and so on. Real lines count
    // from 1, so 0 can stand for "not asked".
    statements.push_back(
        {std::string(statement.whole()), askEvery > 0 && n % askEvery == 0 ? reader.statementLine() : 0});
  }
  return statements;
}

// Netlists of lines of every shape the reader tells apart, short and longer
// than the 64-byte groups it scans, with LF and CR LF ends.
std::string randomNetlist(std::mt19937& random) {
  static const std::string kLines[] = {
      "R1 1 2 10K\n",
      "U1 AND(2) IN1 IN2 OUT D0_GATE IO_STD MNTYMXDLY=1 IO_LEVEL=0 ; a comment that runs on past 64 bytes\n",
      "+ IN3 IN4\n",
      "  + IN5\n",
      "\n",
      "  \t\n",
      "\r\n",
      " (,)\r\n",
      "   X1 A B SUB\n",
      "C1 1 0 1U\r\n",
      "+ more\r\n",
      "\r\r\n",
      std::string("N\0 1\n", 6),
      "*\n",
      "+\n",
      ".MODEL D0_GATE UGATE (TPLHTY=5NS TPHLTY=5NS TPLHMX=8NS TPHLMX=7NS TPLHMN=2NS)\n",
  };
  std::string netlist;
  const int lines = static_cast<int>(random() % 60);
  for (int n = 0; n < lines; ++n) netlist += kLines[random() % std::size(kLines)];
  // Taking the last byte off a CR LF end leaves a lone CR, which the rules keep as text.
  if (random() % 4 == 0 && !netlist.empty()) netlist.pop_back();  // a last line without its line feed
  return netlist;
}

TEST(ReadStatement, FollowsTheRulesWhateverTheBlockSize) {
  // The fixed seed gives the same netlists on every run, so a failure can be repeated.
  std::mt19937 random(20);
  for (int n = 0; n < 400; ++n) {
    const std::string input = randomNetlist(random);
    const std::vector<Read> expected = statementsByTheRules(input);
    std::vector<Read> unasked = expected;
    for (Read& read : unasked) read.line = 0;
    for (const std::size_t blockSize : {1u, 7u, 64u, 100u, 4096u, 65536u}) {
      EXPECT_EQ(statementsRead(input, blockSize, 1), expected) << blockSize << "\n" << input;
      EXPECT_EQ(statementsRead(input, blockSize, 0), unasked) << blockSize << "\n" << input;
      const std::vector<Read> someAsked = statementsRead(input, blockSize, 5);
      ASSERT_EQ(someAsked.size(), expected.size());
      // Just the entries that were asked for carry a line, so the others cannot be compared with
      // expected. The size check before this keeps the index in range.
      for (std::size_t i = 0; i < expected.size(); i += 5) EXPECT_EQ(someAsked[i], expected[i]) << i;
    }
  }
}

// Statements read with every one that begins with a character of joins
// joined to the plain ones after it that do too.
std::vector<std::string> statementsJoined(const std::string& input, std::size_t blockSize,
                                          const std::array<bool, 256>& joins) {
  StringSource source(input);
  StatementReader reader(source, blockSize);
  StatementBuffer statement;
  std::vector<std::string> statements;
  while (reader.readStatement(statement)) {
    const std::string_view text = statement.whole();
    // The priming statement can be empty, so its first byte is looked at only after that check.
    // The cast keeps bytes above 0x7F from becoming negative indexes.
    if (!text.empty() && joins[static_cast<unsigned char>(text[0])])
      reader.joinPlainStatements(statement, joins);
    statements.emplace_back(statement.whole());
  }
  return statements;
}

std::array<bool, 256> joinsAllBut(std::string_view notJoined) {
  std::array<bool, 256> joins{};
  joins.fill(true);
  for (const char c : notJoined) joins[static_cast<unsigned char>(c)] = false;
  return joins;
}

TEST(JoinPlainStatements, JoinsPlainStatementsThatFollowEachOtherAndNoOthers) {
  const std::string longLine = "R0 " + std::string(70, 'x') + "\n";  // the reader scans 64 bytes at a time
  const std::string lastLine = "U " + std::string(70, 'y') + "\n";
  const std::string input =
      longLine + "A 1\nB 2\n+ 3\n\nU 4\nC 5\n  D 6\nE 7\r\nF 8\nG 9\n" + longLine + lastLine + "U\n";
  // B 2 brings its continuation and blank line along and ends the first run. The indented D 6 and
  // the E 7 with its CR LF are not joined to what precedes them, nor is F 8 joined to E 7. "U" is
  // left out of joins, so those statements stand alone.
  EXPECT_EQ(statementsJoined(input, 1 << 16, joinsAllBut("U")),
            (Statements{"", longLine + "A 1\nB 2\n+ 3\n\n", "U 4\n", "C 5\n", "D 6\n", "E 7\n",
                        "F 8\nG 9\n" + longLine, lastLine, "U\n"}));
}

TEST(JoinPlainStatements, JoinsOnlyWholeStatementsWhateverTheBlockSize) {
  std::mt19937 random(21);
  const std::array<bool, 256> joins = joinsAllBut("U.X");
  for (int n = 0; n < 300; ++n) {
    const std::string input = randomNetlist(random);
    std::vector<std::string> single;
    for (const Read& read : statementsByTheRules(input)) single.push_back(read.text);
    for (const std::size_t blockSize : {7u, 64u, 100u, 65536u}) {
      // Each joined statement is a run of the statements read one by one,
      // all but its first beginning with a character of joins.
      std::size_t next = 0;
      for (const std::string& joined : statementsJoined(input, blockSize, joins)) {
        ASSERT_LT(next, single.size()) << input;
        std::string run = single[next++];
        // How far a run reaches is left open, since it may vary with the block size. Single
        // statements are added until the run is as long as the joined text; if the joined text
        // ends inside a statement, the run overshoots and the comparison below fails.
        while (run.size() < joined.size() && next < single.size()) {
          ASSERT_TRUE(!single[next].empty() && joins[static_cast<unsigned char>(single[next][0])]) << input;
          run += single[next++];
        }
        ASSERT_EQ(joined, run) << blockSize << "\n" << input;
      }
      // Reaching the end of the list shows that joining lost no statement.
      EXPECT_EQ(next, single.size());
    }
  }
}

TEST(ReadStatement, ReadsLongLinesWhole) {
  // The line has 300004 bytes, more than 73 blocks of 4096, and must still come back as one
  // statement.
  const std::string line = "R1 " + std::string(300000, 'x') + "\n";
  EXPECT_EQ(statementsOf("T\n" + line + "C\n", 4096), (Statements{"", "T\n", line, "C\n"}));
}

TEST(ReadStatement, KnowsWhereEachStatementBeganAndTheLineEndStyle) {
  StringSource source("T\r\n\nA\n+ B\nC\n");
  StatementReader reader(source);
  StatementBuffer statement;
  ASSERT_TRUE(reader.readStatement(statement));
  // The line end style is known right after the priming call, before the title has been returned.
  EXPECT_TRUE(reader.firstLineEndsInCrLf());
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 1);
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 3);
  ASSERT_TRUE(reader.readStatement(statement));
  EXPECT_EQ(reader.statementLine(), 5);
  EXPECT_FALSE(reader.readStatement(statement));
  EXPECT_FALSE(reader.readStatement(statement));
}

TEST(ReadStatement, AFirstLineWithAPlainLineFeedKeepsLineFeeds) {
  StringSource source("T\nA\r\n");
  StatementReader reader(source);
  StatementBuffer statement;
  reader.readStatement(statement);
  EXPECT_FALSE(reader.firstLineEndsInCrLf());
}

class FailingSource final : public ByteSource {
 public:
  // The first call hands over all 4 bytes of text; each later call fails with -1 and sets errno,
  // the value the reader must report.
  long read(char* data, std::size_t n) override {
    if (served_) {
      errno = EIO;
      return -1;
    }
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
