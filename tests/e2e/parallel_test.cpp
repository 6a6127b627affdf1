// The parallel path through the built binary: --jobs on the command line, a
// netlist of several megabytes converted on many threads from a file and
// from a pipe as on one, and the ways such a run can end early: a failed
// write, an unclosed expression deep in the input, a file that becomes
// shorter while it is read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

// A library of about size bytes: subcircuits that call each other before
// and after their definitions, primitives inside and outside them, models,
// comments, continuation lines and sections ended by .END, so that the
// pieces of any cut depend on each other in every way they can.
std::string largeLibrary(std::size_t size) {
  std::string text = "large library\n";
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "X" + n + " A" + n + " B C SUB" + std::to_string(i + 1) + "\n";
    text += ".SUBCKT SUB" + n + " A B Y PARAMS: W=" + n + "\n";
    text += "U" + n + " NAND(2) A B\n+ Y D0_GATE IO_STD\n\n";
    text += "X" + n + "B A Y SUB" + std::to_string(i / 2) + " PARAMS: K=1\n";
    text += "R" + n + " A B 1k ; a comment\n";
    text += ".ENDS SUB" + n + "\n";
    text += "U" + n + "X BUF A Y D0_GATE IO_STD\n";
    text += ".MODEL M" + n + " dinput (s0name=0 s0tsw=3.5ns)\n";
    if (i % 97 == 96) text += ".END\nnext section\n";
  }
  return text + ".END\n";
}

const std::string& libraryInput() {
  static const std::string input = largeLibrary(6 * 1000 * 1000);  // above the size that takes the parallel path
  return input;
}

const std::string& serialOutput(bool library) {
  static std::string outputs[2];
  std::string& output = outputs[library ? 1 : 0];
  if (output.empty()) {
    ProgramRun run;
    run.args = {"--jobs=1", "-q"};
    if (library) run.args.push_back("-l");
    run.input = libraryInput();
    const ProgramResult result = runRailfix(run);
    if (result.status != 0 || result.out.empty()) {
      throw std::runtime_error("the single pass, run for the expected bytes, ended with status " +
                               std::to_string(result.status) + " and " + std::to_string(result.out.size()) +
                               " bytes of output: " + result.err);
    }
    output = result.out;
  }
  return output;
}

// Starts the binary with these words and descriptors; standard error goes
// to errPath.
pid_t start(const std::vector<std::string>& args, int inFd, int outFd, const std::string& errPath) {
  std::vector<std::string> words{railfixBinary()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0) ::_exit(126);
    ::dup2(err, STDERR_FILENO);
    ::dup2(inFd, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int finish(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string readAll(int fd) {
  std::string text;
  char block[1 << 16];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(got));
  return text;
}

TEST(JobsOption, BadValuesAreUsageErrors) {
  for (const char* word : {"--jobs=0", "--jobs=", "--jobs", "--jobs=four", "--jobs=-2", "--jobs=3x", "--jobs=1025",
                           "--jobs=99999999999999999999999"}) {
    SCOPED_TRACE(word);
    ProgramRun run;
    run.args = {"-q", word};
    run.input = "title\nU1 AND(2) A B Y D0_GATE IO_STD\n";
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("railfix: '") + word +
                              "': give the number of threads as --jobs=N, N from 1 to 1024\n"
                              "Try 'railfix --help' for more information.\n");
  }
}

// --jobs is taken out wherever it stands, so the classic options around it
// read as they would without it.
TEST(JobsOption, StandsAnywhereOnTheClassicCommandLine) {
  const std::string input = "title\nX1 A SUB\n.SUBCKT SUB A\n.ENDS\n";
  const std::string library = "title\nX1  A  $G_DPWR $G_DGND  SUB\n.subckt SUB  A DPWR DGND\n.ends\n\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--jobs=4", "-l", "-q"}, {"-l", "--jobs=1", "-q"}, {"-l", "-q", "--jobs=1024"}}) {
    ProgramRun run;
    run.args = args;
    run.input = input;
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.out, library);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
  // The classic errors and their usage text stay as they were.
  ProgramRun run;
  run.args = {"--jobs=2", "-x"};
  const ProgramResult result = runRailfix(run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("Unknown option x\nUsage: railfix", 0), 0u) << result.err;
}

TEST(ParallelPath, LargeFileConvertsAsInOnePass) {
  for (const bool library : {false, true}) {
    for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
      SCOPED_TRACE(std::string(library ? "library, " : "circuit, ") + jobs);
      ProgramRun run;
      run.args = {jobs, "-q"};
      if (library) run.args.push_back("-l");
      run.input = libraryInput();
      const std::string& expected = serialOutput(library);
      const ProgramResult result = runRailfix(run);
      EXPECT_TRUE(sameBytes(result.out, expected));
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(ParallelPath, LargePipeConvertsAsInOnePass) {
  const std::string& expected = serialOutput(true);
  TempDir scratch;
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = start({"--jobs=4", "-l", "-q"}, in[0], out[1], scratch.file("err"));
  ::close(in[0]);
  ::close(out[1]);
  std::thread feeder([&] {
    const std::string& input = libraryInput();
    for (std::size_t at = 0; at < input.size();) {
      // Uneven writes, as a producer in a pipeline makes them.
      const std::size_t n = std::min<std::size_t>(input.size() - at, 1000 + at % 70000);
      const ssize_t written = ::write(in[1], input.data() + at, n);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    ::close(in[1]);
  });
  const std::string output = readAll(out[0]);
  feeder.join();
  ::close(out[0]);
  EXPECT_EQ(finish(pid), 0);
  EXPECT_TRUE(sameBytes(output, expected));
  EXPECT_EQ(readFile(scratch.file("err")), "");
}

TEST(ParallelPath, FailedWriteEndsTheRun) {
  ProgramRun run;
  run.args = {"--jobs=4", "-q"};
  run.input = libraryInput();
  run.stdoutPath = "/dev/full";
  const ProgramResult result = runRailfix(run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string("railfix: error writing the output: ") + std::strerror(ENOSPC) + "\n");
}

// Deep in the input, far behind the first pieces: the output is the single
// pass's, up to and with the message, and nothing of the statements after.
TEST(ParallelPath, UnclosedExpressionDeepInTheInputEndsTheOutputThere) {
  std::string input = libraryInput();
  const std::size_t at = input.find("\nR", input.size() / 2) + 1;
  input.insert(at, "X9 A {unclosed SUB\n");
  ProgramRun serial;
  serial.args = {"--jobs=1", "-l", "-q"};
  serial.input = input;
  const ProgramResult expected = runRailfix(serial);
  ASSERT_EQ(expected.status, 1);
  ASSERT_EQ(expected.err.rfind("railfix: a quoted string or an expression in braces or bars is not closed", 0), 0u);
  for (const char* jobs : {"--jobs=3", "--jobs=16"}) {
    ProgramRun run = serial;
    run.args[0] = jobs;
    const ProgramResult result = runRailfix(run);
    EXPECT_TRUE(sameBytes(result.out, expected.out));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected.err);
  }
}

// The file is cut short while railfix waits for its output to be read: the
// run ends with an error, not with a crash and not as a success.
TEST(ParallelPath, FileThatBecomesShorterIsAReadError) {
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    TempDir scratch;
    const std::string path = scratch.file("netlist.cir");
    writeFile(path, libraryInput() + libraryInput());
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = start({jobs, "-q"}, in, out[1], scratch.file("err"));
    ::close(out[1]);
    // Nothing is read from the pipe yet, so railfix soon waits to write.
    char first[4096];
    ASSERT_GT(::read(out[0], first, sizeof first), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    readAll(out[0]);
    ::close(out[0]);
    ::close(in);
    EXPECT_EQ(finish(pid), 1);
    EXPECT_EQ(readFile(scratch.file("err")),
              "railfix: error reading the input: the file became shorter while it was read\n");
  }
}

}  // namespace
}  // namespace railfix::testing
