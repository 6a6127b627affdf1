#pragma once
// Runs the built railfix binary as a user would: standard input fed from
// bytes, standard output and error captured, the exit status returned.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace railfix::testing {

struct ProgramRun {
  std::vector<std::string> args;  // the words after the program name
  std::string input;              // bytes on standard input
  std::string workingDirectory;   // empty: the test's own
  std::string stdoutPath;         // empty: captured; otherwise a file such as /dev/full
  bool closeStdout = false;       // start with standard output closed
  // At least 0: the largest file the run may write (RLIMIT_FSIZE), with
  // SIGXFSZ ignored, so that a write beyond it fails with EFBIG as on a full
  // disk.
  long long fileSizeLimit = -1;
  // When the tests run as root: the run gives up its rights and runs as the
  // user and group nobody, from a copy of the binary that nobody may run.
  bool asNobody = false;
  // The run asks to be traced (PTRACE_TRACEME) before it starts railfix,
  // and so stops at its start until the test's tracer lets it go on
  // (system_call_trace.h).
  bool traced = false;
  // Resource limits the run starts under, soft and hard alike, as a shell's
  // ulimit sets them: RLIMIT_AS (ulimit -v), RLIMIT_NPROC (-u),
  // RLIMIT_NOFILE (-n)... RLIMIT_NPROC binds only a user other than root.
  std::vector<std::pair<int, unsigned long long>> limits;
};

struct ProgramResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;  // standard output (empty when redirected or closed)
  std::string err;  // standard error
};

// The path of the railfix binary under test: RAILFIX_BINARY, or the one built
// beside the tests.
std::string railfixBinary();

// Whether the program under test keeps POSIX permission bits (and owners).
// Not railfix.exe, run by these tests through Wine (RAILFIX_TARGET=windows,
// tests/windows/e2e_under_wine.sh): Windows keeps only the read-only
// attribute, and a test leaves out what it checks of the bits.
bool targetHasPermissionBits();

// Runs the program and waits for its end. Every run of a test is noted (its
// words, status and standard error, as for a StartedProgram waited for);
// when the test fails, the last of them are printed after it, so that a
// failure shows what the program said whatever the test checked of it.
ProgramResult runRailfix(const ProgramRun& run);

// Reads a whole file; throws std::runtime_error when it cannot.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The program run with args in dir as its working directory, no input.
ProgramResult runIn(const TempDir& dir, std::vector<std::string> args);

// Runs a shell command in dir, its output thrown away; its exit status.
int shellIn(const TempDir& dir, const std::string& command);

// A run started in the background, for tests that signal or kill it while
// it works. Standard input, output and error are files, as for runRailfix.
class StartedProgram {
 public:
  explicit StartedProgram(const ProgramRun& run);
  ~StartedProgram();  // kills and reaps a run still going
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  int pid() const { return pid_; }
  // Waits for the end of the run.
  ProgramResult wait();
  // The result of a run its caller has waited for itself (a tracer),
  // given the status waitpid reported.
  ProgramResult reaped(int wstatus);

 private:
  TempDir scratch_;
  ProgramRun run_;
  std::string outPath_;
  std::string errPath_;
  int pid_ = -1;
};

// What railfix -q (with -l for a library) writes for netlist: the expected
// bytes of a test, made before the run under test. A run that fails or
// writes nothing ends the test that asked (std::runtime_error), named as
// the run that makes the expected bytes, with its status and standard error.
std::string quietConversion(const std::string& netlist, bool library = false);

// Compares large outputs without printing megabytes: on a difference it shows
// the offset and a little of both texts around it.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

}  // namespace railfix::testing
