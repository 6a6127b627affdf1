// Fault tests of the quiet mode against the built binary: output that cannot
// be written, input that cannot be read, expressions that are never closed,
// very large lines, tokens and statements, every byte value, and the line-end
// forms old files come in. Each test checks the exact outcome: the bytes on
// standard output, the diagnostic on standard error and the exit status. The
// interactive mode's faults are tested with the rest of it, in
// interactive_test.cpp.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

const std::string kAbortMessage = "End of expression or string not found...aborting.\n";

std::string writeError(int error) {
  return std::string("railfix: error writing the output: ") + std::strerror(error) + "\n";
}
std::string readError(int error) {
  return std::string("railfix: error reading the input: ") + std::strerror(error) + "\n";
}
std::string unclosedError(int line) {
  return "railfix: a quoted string or an expression in braces or bars is not closed in the statement"
         " that begins on line " +
         std::to_string(line) + "\n";
}

ProgramRun quietRun(std::vector<std::string> args, std::string input) {
  ProgramRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  return run;
}

// ---------------------------------------------------------------------------
// Output that cannot be written and input that cannot be read.

// What standard output is for a run.
enum class Output { DevFull, Closed, PipeWithoutReader };

// A child railfix -q whose standard input and output are the given
// descriptors (-1: closed) and whose standard error goes to a file.
struct Finished {
  bool inTime = false;
  int status = -1;
  std::string err;
};

Finished runWithDescriptors(int inFd, int outFd, std::chrono::seconds limit) {
  TempDir scratch;
  const std::string errPath = scratch.file("stderr");
  std::string binary = railfixBinary();
  std::string quiet = "-q";
  char* argv[] = {binary.data(), quiet.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0) ::_exit(126);
    ::dup2(err, STDERR_FILENO);
    if (inFd >= 0) ::dup2(inFd, STDIN_FILENO); else ::close(STDIN_FILENO);
    if (outFd >= 0) ::dup2(outFd, STDOUT_FILENO); else ::close(STDOUT_FILENO);
    // The program must deal with a reader that has gone by itself, so it
    // starts with the default action of SIGPIPE, which would kill it.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  Finished result;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) {
      result.inTime = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.err = readFile(errPath);
  return result;
}

// A process that writes ordinary statements into a pipe for ever, or until
// the pipe's reader has gone. Returns the read end.
struct EndlessInput {
  pid_t writer = -1;
  int readEnd = -1;

  EndlessInput() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    writer = ::fork();
    if (writer < 0) throw std::runtime_error("fork failed");
    if (writer == 0) {
      ::close(fds[0]);
      std::string block = "title\n";
      for (int i = 0; i < 200; ++i) block += "U1 AND(2) A B Y D0_GATE IO_STD\nR1 1 2 10K\n";
      for (;;) {
        if (::write(fds[1], block.data(), block.size()) < 0) ::_exit(0);
      }
    }
    ::close(fds[1]);
    readEnd = fds[0];
  }
  ~EndlessInput() {
    if (readEnd >= 0) ::close(readEnd);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
};

struct OutputFault {
  const char* name;
  Output output;
  bool endless;      // input that never ends, so only stopping at once ends the run
  const char* input;  // otherwise: this input
  int error;          // the errno the diagnostic names; 0: no diagnostic
};

void PrintTo(const OutputFault& c, std::ostream* os) { *os << c.name; }

class OutputFaultTest : public ::testing::TestWithParam<OutputFault> {};

TEST_P(OutputFaultTest, FailsAtOnceWithDiagnostic) {
  const OutputFault& c = GetParam();
  TempDir scratch;
  int inFd = -1;
  std::unique_ptr<EndlessInput> endless;
  if (c.endless) {
    endless = std::make_unique<EndlessInput>();
    inFd = endless->readEnd;
  } else {
    writeFile(scratch.file("in"), c.input);
    inFd = ::open(scratch.file("in").c_str(), O_RDONLY | O_CLOEXEC);
  }

  int outFd = -1;
  switch (c.output) {
    case Output::DevFull:
      outFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case Output::Closed:
      break;
    case Output::PipeWithoutReader: {
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      ::close(fds[0]);
      outFd = fds[1];
      break;
    }
  }
  const Finished run = runWithDescriptors(inFd, outFd, std::chrono::seconds(30));
  if (outFd >= 0) ::close(outFd);
  if (!c.endless) ::close(inFd);

  ASSERT_TRUE(run.inTime) << "still running: the failed output did not end the run";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.error == 0 ? "" : writeError(c.error));
}

const char* const kSmallNetlist = "title\nU1 AND(2) A B Y D0_GATE IO_STD\n";

INSTANTIATE_TEST_SUITE_P(
    Quiet, OutputFaultTest,
    ::testing::Values(
        // A small output fails when it is flushed at the end.
        OutputFault{"DevFullSmall", Output::DevFull, false, kSmallNetlist, ENOSPC},
        OutputFault{"ClosedSmall", Output::Closed, false, kSmallNetlist, EBADF},
        // A reader that has gone away is no error to report: the run ends
        // quietly, as Unix filters end, but with status 1.
        OutputFault{"PipeSmall", Output::PipeWithoutReader, false, kSmallNetlist, 0},
        // Nothing to write: closing the output is what fails.
        OutputFault{"ClosedEmptyInput", Output::Closed, false, "", EBADF},
        // A never-ending input: the first failed write must stop the run.
        OutputFault{"DevFullEndless", Output::DevFull, true, nullptr, ENOSPC},
        OutputFault{"ClosedEndless", Output::Closed, true, nullptr, EBADF},
        OutputFault{"PipeEndless", Output::PipeWithoutReader, true, nullptr, 0}),
    [](const ::testing::TestParamInfo<OutputFault>& info) { return std::string(info.param.name); });

TEST(InputFault, UnreadableStandardInputIsAReadError) {
  struct Case {
    const char* name;
    bool directory;  // standard input is a directory; otherwise it is closed
    int error;
  };
  for (const Case& c : {Case{"directory", true, EISDIR}, Case{"closed", false, EBADF}}) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const int inFd = c.directory ? ::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC) : -1;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const Finished run = runWithDescriptors(inFd, fds[1], std::chrono::seconds(30));
    ::close(fds[1]);
    if (inFd >= 0) ::close(inFd);
    char byte;
    const ssize_t got = ::read(fds[0], &byte, 1);
    ::close(fds[0]);

    ASSERT_TRUE(run.inTime);
    EXPECT_EQ(got, 0) << "nothing is written when nothing could be read";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, readError(c.error));
  }
}

// ---------------------------------------------------------------------------
// Quoted strings, brace and bar expressions that are never closed: what was
// converted before stays, the message ends the output, nothing after it is
// converted, and the diagnostic names the line on which the statement began.

struct UnclosedCase {
  const char* name;
  std::string input;
  std::string output;
  int line;
};

void PrintTo(const UnclosedCase& c, std::ostream* os) { *os << c.name; }

class UnclosedTest : public ::testing::TestWithParam<UnclosedCase> {};

TEST_P(UnclosedTest, StopsWithMessageAndLine) {
  const UnclosedCase& c = GetParam();
  const ProgramResult result = runRailfix(quietRun({"-q"}, c.input));
  EXPECT_EQ(result.out, c.output);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, unclosedError(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Quiet, UnclosedTest,
    ::testing::Values(
        UnclosedCase{"QuoteAtEndOfFile", "title\nN1 IN 0 1 DIN FILE=\"in.txt",
                     "title\nN1  IN 0 1  DIN FILE=" + kAbortMessage, 2},
        // The brace is not closed before the next statement begins; the call
        // writes nothing, and the primitive and .END after it are not reached.
        UnclosedCase{"BraceInTheMiddle",
                     "title\n\nR1 1 2 10K\n+ 20\nX1 A B SUB PARAMS: W={1\n+ +2\n\nU1 AND(2) A B Y D0 IO\n.END\n",
                     "title\n\nR1 1 2 10K\n+ 20\n" + kAbortMessage, 5},
        UnclosedCase{"BarInTheMiddleOfAField",
                     "title\nU1 AND(2) A B Y D0 IO\n+ X=|a\n.SUBCKT S A\n.ENDS\n",
                     "title\nU1 and(2) $G_DPWR $G_DGND\n+\tA B   Y \n+\tD0 IO X=" + kAbortMessage, 2},
        // In a CR LF file the message ends in CR LF like every other line.
        UnclosedCase{"BarAtEndOfCrLfFile", "title\r\n.MODEL M UGATE (A=|x)\r\n",
                     "title\r\n.model M ugate (\r\n+\tA=End of expression or string not found...aborting.\r\n", 2}),
    [](const ::testing::TestParamInfo<UnclosedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Large inputs, converted exactly. Each case builds its input and, from the
// layout rules, the exact expected output.

struct Generated {
  std::vector<std::string> args;
  std::string input;
  std::string output;
};

// A subcircuit call laid out as the column limit of 79 lays out names of one
// width: the instance name and the first firstLine nodes on the first line,
// then perLine nodes to each continuation line. One extra space follows the
// instance name and, in a circuit file, the third node from the end.
std::string callLayout(const std::string& instance, const std::vector<std::string>& nodes, std::size_t firstLine,
                       std::size_t perLine, bool library, const std::string& subcircuit) {
  std::string text = instance + "  ";
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    if (j >= firstLine && (j - firstLine) % perLine == 0) text += "\n+\t";
    text += nodes[j] + " ";
    if (!library && j + 3 == nodes.size()) text += " ";
  }
  if (library) text += " $G_DPWR $G_DGND ";
  return text + " " + subcircuit + "\n";
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A primitive whose first line carries about a megabyte of parameter fields.
Generated lineOfOneMegabyte() {
  Generated g{{"-q"}, "title\nU1 AND(2) A B Y D0_GATE IO_STD", ""};
  g.output = "title\nU1 and(2) $G_DPWR $G_DGND\n+\tA B   Y \n+\tD0_GATE IO_STD ";
  for (int k = 0; g.input.size() < (1u << 20); ++k) {
    const std::string field = "P" + std::to_string(k) + "=" + std::to_string(k);
    g.input += " " + field;
    g.output += field + " ";
  }
  g.input += "\n";
  g.output += "\n";
  return g;
}

// Tokens of 100 KB: a quoted file name, upper-cased whole, and a subcircuit
// name that is called, then defined (ordinary pins: the whole name is
// compared), and then defined again with only its last character changed
// (optional pins). Its header is so long that the first pin wraps at once.
Generated tokensOfOneHundredKilobytes() {
  std::string fileName;
  while (fileName.size() < 100 * 1024) fileName += "dir/sub dir, (x)\t";
  std::string name;
  while (name.size() < 100 * 1024) name += "LONG_SUBCIRCUIT_NAME_";
  std::string other = name;
  other.back() = 'X';
  Generated g{{"-l", "-q"}, "title\n", "title\n"};
  g.input += "N1 IN 0 1 DIN FILE=\"" + fileName + "\"\n";
  g.output += "N1  IN DGND DPWR DIN FILE=\"" + upperAscii(fileName) + "\" \n";
  g.input += "X1 A " + name + "\n";
  g.output += "X1  A  $G_DPWR $G_DGND  " + name + "\n";
  g.input += ".SUBCKT " + name + " A\n.ENDS\n.SUBCKT " + other + " A\n.ENDS\n";
  g.output += ".subckt " + name + " \n+\tA DPWR DGND\n.ends\n\n";
  g.output += ".subckt " + other + " \n+\tA\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n.ends\n\n";
  return g;
}

// A model statement of 50 MB: one parameter to each continuation line in,
// two to a line out.
Generated statementOfFiftyMegabytes() {
  Generated g{{"-q"}, "title\n.MODEL BIG UGATE (\n", "title\n.model BIG ugate ("};
  for (int k = 0; g.input.size() < 50u * 1024 * 1024; ++k) {
    const std::string field = "P" + std::to_string(k) + "=" + std::to_string(k);
    g.input += "+ " + field + "\n";
    g.output += (k % 2 == 0 ? "\n+\t" : "\t") + field;
  }
  g.input += "+ )\n";
  g.output += "\n+\t)\n";
  return g;
}

// 1,000 subcircuits called in a library section, 2,000 defined: the called
// ones get ordinary power pins, the others optional pins. The names share a
// long prefix and are defined in another letter case. After .END no name is
// known any more.
Generated thousandSubcircuitNames() {
  auto nameOf = [](int i) { return std::string("SUBCIRCUIT_WITH_A_RATHER_LONG_NAME_").append(std::to_string(i)); };
  Generated g{{"-l", "-q"}, "library\n", "library\n"};
  for (int i = 0; i < 2000; i += 2) {
    const std::string instance = std::string("X").append(std::to_string(i));
    g.input += instance + " A B " + nameOf(i) + "\n";
    g.output += instance + "  A B  $G_DPWR $G_DGND  " + nameOf(i) + "\n";
  }
  for (int i = 0; i < 2000; ++i) {
    std::string lower = nameOf(i);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    g.input += ".SUBCKT " + lower + " A B\n.ENDS\n";
    g.output += ".subckt " + lower + "  A B" +
                (i % 2 == 0 ? " DPWR DGND" : "\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND") + "\n.ends\n\n";
  }
  g.input += ".END\nsecond section\n.SUBCKT " + nameOf(0) + " A B\n";
  g.output += ".END\nsecond section\n.subckt " + nameOf(0) + "  A B\n+\toptional: DPWR=$G_DPWR DGND=$G_DGND\n";
  return g;
}

// A call with 5,000 nodes of five characters, ten to an input line. After
// "X1 " the first line takes 12 nodes (the column goes 3, 9, ... 75) and each
// continuation line 11 (8, 14, ... 74).
Generated callWithNodes(bool library) {
  std::vector<std::string> nodes;
  for (int i = 1; i <= 5000; ++i) {
    const std::string digits = std::to_string(i);
    nodes.push_back(std::string("N").append(4 - digits.size(), '0').append(digits));
  }
  Generated g{{"-q"}, "title\nX1", "title\n"};
  if (library) g.args.insert(g.args.begin(), "-l");
  for (std::size_t j = 0; j < nodes.size(); ++j) g.input += (j % 10 == 0 ? "\n+ " : " ") + nodes[j];
  g.input += " BIGSUB\n";
  g.output += callLayout("X1", nodes, 12, 11, library, "BIGSUB");
  return g;
}

struct LargeCase {
  const char* name;
  std::function<Generated()> make;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class LargeInputTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeInputTest, ConvertsExactly) {
  const Generated g = GetParam().make();
  const ProgramResult result = runRailfix(quietRun(g.args, g.input));
  EXPECT_TRUE(sameBytes(result.out, g.output));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Quiet, LargeInputTest,
    ::testing::Values(LargeCase{"LineOfOneMegabyte", lineOfOneMegabyte},
                      LargeCase{"TokensOfOneHundredKilobytes", tokensOfOneHundredKilobytes},
                      LargeCase{"StatementOfFiftyMegabytes", statementOfFiftyMegabytes},
                      LargeCase{"ThousandSubcircuitNames", thousandSubcircuitNames},
                      LargeCase{"CallWithFiveThousandNodesCircuit", [] { return callWithNodes(false); }},
                      LargeCase{"CallWithFiveThousandNodesLibrary", [] { return callWithNodes(true); }}),
    [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every byte value is data.

std::string allBytesExcept(std::string_view excluded) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (excluded.find(c) == std::string_view::npos) bytes += c;
  }
  return bytes;
}

TEST(EveryByteValue, PassesThroughCopiedStatements) {
  // The line feed in the middle ends the comment; the rest of that line,
  // which starts with a vertical tab, is a statement of its own, copied too.
  // A NUL at the start of a line is an ordinary first character.
  const std::string input = "title\n* " + allBytesExcept("") + "\n" + std::string(1, '\0') + "U1 AND(2) A B Y\n";
  const ProgramResult result = runRailfix(quietRun({"-q"}, input));
  EXPECT_TRUE(sameBytes(result.out, input));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(EveryByteValue, PassesThroughConvertedStatements) {
  // Inside quotes, braces and bars every byte but the line feed and the
  // closing character is kept; upper-casing changes only a-z.
  const std::string quoted = allBytesExcept("\n\"");
  const std::string braced = allBytesExcept("\n{}");
  const std::string barred = allBytesExcept("\n|");
  // Between tokens, every byte that is not a letter, digit, blank or one of
  // the characters that open a quote, expression, comment or word is a
  // token of its own: 175 single-byte nodes, 38 on the first line after
  // "X1 " and 35 on each continuation line.
  std::vector<std::string> punct;
  for (const char c : allBytesExcept(" \t\n(),\"{}|;.$_-/+'%")) {
    if (!std::isalnum(static_cast<unsigned char>(c))) punct.emplace_back(1, c);
  }
  ASSERT_EQ(punct.size(), 175u);
  std::string nodes;
  for (const std::string& p : punct) nodes += p;

  const std::string input = "title\nN1 IN 0 1 DIN FILE=\"" + quoted + "\"\n.SUBCKT S A PARAMS: W={" + braced +
                            "}\nX1 A SUB PARAMS: W=|" + barred + "|\nX1 " + nodes + " SUB\n";
  const std::string expected = "title\nN1  IN 0 1  DIN FILE=\"" + upperAscii(quoted) + "\" \n.subckt S  A\n+\tparams: W={" +
                               upperAscii(braced) + "}\nX1  A  SUB\n+\tparams: W=|" + barred + "|\n" +
                               callLayout("X1", punct, 38, 35, false, "SUB");
  const ProgramResult result = runRailfix(quietRun({"-q"}, input));
  EXPECT_TRUE(sameBytes(result.out, expected));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------
// Line ends: LF, CR LF and mixed files, a last line without a line feed, an
// empty file and a file of blank lines. The first line decides whether the
// output is written with CR LF.

struct LineEndCase {
  const char* name;
  std::string input;
  std::string output;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndTest, Converts) {
  const LineEndCase& c = GetParam();
  const ProgramResult result = runRailfix(quietRun({"-q"}, c.input));
  EXPECT_EQ(result.out, c.output);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

const std::string kGate = "U1 AND(2) A B Y D0 IO";
const std::string kGateOut = "U1 and(2) $G_DPWR $G_DGND\n+\tA B   Y \n+\tD0 IO \n";
const std::string kGateOutCrLf = "U1 and(2) $G_DPWR $G_DGND\r\n+\tA B   Y \r\n+\tD0 IO \r\n";

INSTANTIATE_TEST_SUITE_P(
    Quiet, LineEndTest,
    ::testing::Values(
        LineEndCase{"Lf", "title\n" + kGate + "\n* c\n", "title\n" + kGateOut + "* c\n"},
        LineEndCase{"CrLf", "title\r\n" + kGate + "\r\n* c\r\n\r\n", "title\r\n" + kGateOutCrLf + "* c\r\n\r\n"},
        // The first line ends in LF: CR LF later loses its CR.
        LineEndCase{"MixedFirstLf", "title\n" + kGate + "\r\n* c\r\n* d\n", "title\n" + kGateOut + "* c\n* d\n"},
        // The first line ends in CR LF: every line feed goes out as CR LF.
        LineEndCase{"MixedFirstCrLf", "title\r\n* c\n" + kGate + "\n* d\r\n",
                    "title\r\n* c\r\n" + kGateOutCrLf + "* d\r\n"},
        // Only a CR directly before the LF is a line end; others are data.
        LineEndCase{"StrayCarriageReturns", "title\n* a\rb\r\r\n\r* c\n", "title\n* a\rb\r\n\r* c\n"},
        LineEndCase{"LastLineConvertedWithoutLf", "title\n" + kGate, "title\n" + kGateOut},
        LineEndCase{"LastLineCopiedWithoutLf", "title\n* c", "title\n* c"},
        LineEndCase{"LastLineCopiedWithoutLfCrLf", "title\r\n* c", "title\r\n* c"},
        LineEndCase{"TitleOnlyWithoutLf", "title", "title"},
        LineEndCase{"EmptyFile", "", ""},
        LineEndCase{"OnlyBlankLines", "\n\n \t\n,()\n", ""},
        LineEndCase{"OnlyBlankLinesCrLf", "\r\n\r\n  \r\n", ""},
        LineEndCase{"BlankLinesAfterTitle", "title\n\n \n", "title\n\n\n"}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace railfix::testing
