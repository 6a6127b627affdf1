#include "cli/program.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace railfix {
namespace {

// The dialogue on string streams put in place of std::cin and std::cerr,
// which runProgram talks through.
struct Dialogue {
  std::string err;
  std::string inputLeft;
  int status = -1;
};

Dialogue runDialogue(const std::string& answers, const ProgramStart& start) {
  std::istringstream in(answers);
  std::ostringstream err;
  std::streambuf* const oldIn = std::cin.rdbuf(in.rdbuf());
  std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
  Dialogue result;
  result.status = runProgram({"railfix"}, start);
  std::cin.rdbuf(oldIn);
  std::cerr.rdbuf(oldErr);
  result.err = err.str();
  std::getline(in, result.inputLeft, '\0');
  return result;
}

// Started from Explorer (a console of its own, which closes with the
// program), the dialogue ends with one more line and waits for Enter;
// started from a prompt it ends as it always has.
TEST(Program, TheDialogueWaitsForEnterOnlyWhenItsConsoleClosesAtTheEnd) {
  // An empty name ends the dialogue at its first question.
  ProgramStart explorer;
  explorer.consoleClosesAtTheEnd = true;
  const Dialogue closing = runDialogue("\n\nleft\n", explorer);
  EXPECT_EQ(closing.status, 0);
  const std::string line = kPressEnterToClose;
  ASSERT_GE(closing.err.size(), line.size());
  EXPECT_EQ(closing.err.substr(closing.err.size() - line.size()), line);
  EXPECT_EQ(closing.err.find(line), closing.err.size() - line.size()) << "said once";
  EXPECT_EQ(closing.inputLeft, "left\n") << "the Enter is read, and nothing after it";

  const Dialogue prompt = runDialogue("\n\nleft\n", ProgramStart{});
  EXPECT_EQ(prompt.status, 0);
  EXPECT_EQ(prompt.err.find(line), std::string::npos);
  EXPECT_EQ(prompt.err, closing.err.substr(0, closing.err.size() - line.size()));
  EXPECT_EQ(prompt.inputLeft, "\nleft\n");
}

}  // namespace
}  // namespace railfix
