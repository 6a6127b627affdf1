#include "cli/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/dropped_files.h"
#include "support/run_program.h"

namespace railfix {
namespace {

// The dialogue on string streams put in place of std::cin and std::cerr,
// which runProgram talks through.
struct Dialogue {
  std::string err;
  std::string inputLeft;
  int status = -1;
};

Dialogue runDialogue(const std::string& answers, const ProgramStart& start,
                     std::vector<std::string> words = {"railfix"}) {
  std::istringstream in(answers);
  std::ostringstream err;
  std::streambuf* const oldIn = std::cin.rdbuf(in.rdbuf());
  std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
  Dialogue result;
  result.status = runProgram(std::move(words), start);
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

// The program run in dir on words with answers on std::cin, and standard
// output and error (which the batch reports are written to by descriptor,
// and the questions through std::cerr) caught in one file, in order.
Dialogue runCaught(const testing::TempDir& dir, std::vector<std::string> words, const std::string& answers,
                   const ProgramStart& start) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string caught = dir.file(".caught");
  const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  std::cout.flush();
  std::cerr.flush();
  ::dup2(file, 1);
  ::dup2(file, 2);
  ::close(file);
  std::istringstream in(answers);
  std::streambuf* const oldIn = std::cin.rdbuf(in.rdbuf());
  Dialogue result;
  result.status = runProgram(std::move(words), start);
  std::cin.rdbuf(oldIn);
  std::cerr.flush();
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  std::filesystem::current_path(before);
  result.err = testing::readFile(caught);
  std::filesystem::remove(caught);
  std::getline(in, result.inputLeft, '\0');
  return result;
}

const char* const kOldCircuit = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n.END\n";
const char* const kOldLibrary = "* gates\n.SUBCKT NAND2 A B Y\nU1 NAND(2) A B Y D0 IO\n.ENDS\n";

void writeOldFiles(const testing::TempDir& dir) {
  testing::writeFile(dir.file("a.cir"), kOldCircuit);
  testing::writeFile(dir.file("g.lib"), kOldLibrary);
}

// What a batch mode on the command line says of the same files, in a
// directory of its own, and the bytes it leaves there.
struct BatchReference {
  std::string report;
  std::string circuit;
  std::string library;
};

BatchReference batchReference(const std::string& mode) {
  testing::TempDir copy;
  writeOldFiles(copy);
  const Dialogue run = runCaught(copy, {"railfix", mode, "a.cir", "g.lib"}, "", ProgramStart{});
  return {run.err, testing::readFile(copy.file("a.cir")), testing::readFile(copy.file("g.lib"))};
}

// Netlists dropped on the program in Explorer: a console of its own and
// their names alone. What --check says of them, one question, and on an
// answer that begins with Y what --in-place says and does; then the line
// that waits for Enter.
TEST(Program, FilesDroppedOnAConsoleOfItsOwnAreCheckedThenConvertedInPlaceOnlyOnYes) {
  ProgramStart explorer;
  explorer.consoleClosesAtTheEnd = true;
  const std::string check = batchReference("--check").report;
  const BatchReference inPlace = batchReference("--in-place");
  ASSERT_NE(check.find("a.cir: "), std::string::npos);
  ASSERT_NE(inPlace.circuit, kOldCircuit);
  const std::string question = droppedFilesQuestion(".bak");
  struct Case {
    const char* answers;
    bool converts;
  };
  for (const Case& c : {Case{"y\n\nleft\n", true}, Case{"  Yes, please\n\nleft\n", true},
                        Case{"\n\nleft\n", false}, Case{"n\n\nleft\n", false}, Case{"okay\n\nleft\n", false},
                        Case{"", false}}) {
    SCOPED_TRACE(c.answers);
    testing::TempDir dir;
    writeOldFiles(dir);
    const Dialogue run = runCaught(dir, {"railfix", "a.cir", "g.lib"}, c.answers, explorer);
    std::string expected = check + question;
    if (c.converts) expected += "\n" + inPlace.report;
    EXPECT_EQ(run.err, expected + kPressEnterToClose);
    EXPECT_EQ(run.status, c.converts ? 0 : 1);
    EXPECT_EQ(std::filesystem::exists(dir.file("a.cir.bak")), c.converts);
    EXPECT_EQ(std::filesystem::exists(dir.file("g.lib.bak")), c.converts);
    if (c.converts) {
      EXPECT_EQ(testing::readFile(dir.file("a.cir.bak")), kOldCircuit);
      EXPECT_EQ(testing::readFile(dir.file("a.cir")), inPlace.circuit);
      EXPECT_EQ(testing::readFile(dir.file("g.lib")), inPlace.library);
    } else {
      EXPECT_EQ(testing::readFile(dir.file("a.cir")), kOldCircuit);
    }
    if (*c.answers != '\0') {
      EXPECT_EQ(run.inputLeft, "left\n") << "one answer and the Enter are read";
    }
  }
}

// Files that need nothing: the check, and no question.
TEST(Program, DroppedFilesThatNeedNothingAreCheckedWithoutAQuestion) {
  ProgramStart explorer;
  explorer.consoleClosesAtTheEnd = true;
  testing::TempDir dir;
  testing::writeFile(dir.file("a.cir"), batchReference("--in-place").circuit);
  const Dialogue run = runCaught(dir, {"railfix", "a.cir"}, "\nleft\n", explorer);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find(droppedFilesQuestion(".bak")), std::string::npos);
  EXPECT_NE(run.err.find("a.cir: "), std::string::npos);
  EXPECT_EQ(run.inputLeft, "left\n");
}

// From a prompt, or with any option, file names are ignored as they always
// were: the dialogue starts.
TEST(Program, FileNamesFromAPromptOrWithAnOptionLeaveTheDialogueAsItWas) {
  ProgramStart explorer;
  explorer.consoleClosesAtTheEnd = true;
  const Dialogue plain = runDialogue("\n", ProgramStart{});
  for (const auto& [start, words] :
       {std::pair{ProgramStart{}, std::vector<std::string>{"railfix", "a.cir"}},
        std::pair{explorer, std::vector<std::string>{"railfix", "-l", "a.cir"}},
        std::pair{explorer, std::vector<std::string>{"railfix", "a.cir", "/l"}},
        std::pair{explorer, std::vector<std::string>{"railfix", "--jobs=1", "a.cir"}}}) {
    const Dialogue run = runDialogue("\n", start, words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find(droppedFilesQuestion(".bak")), std::string::npos);
    EXPECT_EQ(run.err.substr(0, plain.err.size()), plain.err) << "the dialogue's first question";
  }
}

}  // namespace
}  // namespace railfix
