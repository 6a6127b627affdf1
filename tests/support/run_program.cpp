/*
 * Starts railfix in a forked child whose standard streams are files, waits for it and reads those
 * files back into a ProgramResult. runRailfix does this in one step, and runIn and quietConversion
 * build on it. A caller that waits for the child itself hands the status to reaped, where wait
 * ends as well. There the pid is cleared and the run is noted in a journal, which a GoogleTest
 * listener prints when the test fails.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace railfix::testing {

namespace {

// The runs of the program in the running test, told when it fails. A test
// may make thousands of runs: only the last few are kept, each one's words
// and standard error cut short.
class RunJournal : public ::testing::EmptyTestEventListener {
 public:
  // The static's initializer runs once even when threads race here, so the listener is appended a
  // single time, at the first run noted.
  static RunJournal& instance() {
    // GoogleTest owns the listener once appended, and keeps it to the end.
    static RunJournal* const journal = [] {
      auto* listener = new RunJournal;
      ::testing::UnitTest::GetInstance()->listeners().Append(listener);
      return listener;
    }();
    return *journal;
  }

  void note(const std::vector<std::string>& words, const ProgramResult& result) {
    std::ostringstream run;
    run << "railfix";
    for (std::size_t i = 0; i < words.size() && i < kWords; ++i) run << ' ' << words[i];
    if (words.size() > kWords) run << " ... (" << words.size() << " words)";
    run << "\n  exit status " << result.status << "; standard error";
    if (result.err.empty()) {
      run << ": none\n";
    } else {
      run << ":\n" << result.err.substr(0, kErrBytes) << (result.err.size() > kErrBytes ? "...\n" : "");
      // Text shown whole may lack a final newline and gets one, so that the next run starts on its
      // own line; cut text got its newline after the dots.
      if (result.err.back() != '\n' && result.err.size() <= kErrBytes) run << '\n';
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    runs_.push_back(run.str());
    // count_ keeps rising while the oldest run is dropped: after 7 runs the deque holds runs 3 to
    // 7, reported as the last 5 of 7.
    if (runs_.size() > kRuns) runs_.pop_front();
  }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (test.result()->Failed() && count_ > 0) {
      std::cout << "The last " << runs_.size() << " of " << count_ << " runs of railfix in "
                << test.test_suite_name() << '.' << test.name() << ":\n";
      for (const std::string& run : runs_) std::cout << run;
      std::cout << std::flush;
    }
    // Cleared after a passing test too, or a later failure would list runs that are not its own.
    runs_.clear();
    count_ = 0;
  }

 private:
  static constexpr std::size_t kRuns = 5;
  static constexpr std::size_t kWords = 12;
  static constexpr std::size_t kErrBytes = 2000;
  std::mutex mutex_;
  std::deque<std::string> runs_;
  std::size_t count_ = 0;
};

}  // namespace

std::string railfixBinary() {
  if (const char* path = std::getenv("RAILFIX_BINARY")) return path;
  return RAILFIX_BINARY_PATH;
}

bool targetHasPermissionBits() {
  const char* target = std::getenv("RAILFIX_TARGET");
  // An unset variable counts as a POSIX target.
  return target == nullptr || std::string(target) != "windows";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // For an empty file this sets failbit on bytes, which does no harm: str() still gives the empty
  // string.
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a write error while it can still be thrown; the stream's destructor
  // would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, and makes the directory for its owner alone.
  std::string pattern = (std::filesystem::temp_directory_path() / "railfix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The temporary lives until the full expression ends, so its scratch directory is removed only
// after wait has read the output.
ProgramResult runRailfix(const ProgramRun& run) { return StartedProgram(run).wait(); }

StartedProgram::StartedProgram(const ProgramRun& run) : run_(run) {
  // Files rather than pipes: no deadlock however much the program writes.
  const std::string inPath = scratch_.file("stdin");
  outPath_ = run.stdoutPath.empty() ? scratch_.file("stdout") : run.stdoutPath;
  errPath_ = scratch_.file("stderr");
  writeFile(inPath, run.input);
  // The child opens its output files itself; a kill before it gets that far
  // must still leave files for wait() to read.
  writeFile(errPath_, "");
  if (run.stdoutPath.empty() && !run.closeStdout) writeFile(outPath_, "");

  std::string binary = railfixBinary();
  if (run.asNobody && ::geteuid() == 0) {
    // The build tree may be closed to other users.
    binary = scratch_.file("railfix");
    std::filesystem::copy_file(railfixBinary(), binary);
    // Another user needs search permission on the directory to reach the copy.
    if (::chmod(scratch_.path().c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
  }
  std::vector<std::string> words{binary};
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // LeakSanitizer cannot look at a traced process and fails its exit: under
  // the sanitizers a traced child checks everything but leaks.
  const char* const sanitizerOptions = ::getenv("ASAN_OPTIONS");
  std::string tracedSanitizerOptions = sanitizerOptions != nullptr ? sanitizerOptions : "";
  tracedSanitizerOptions += tracedSanitizerOptions.empty() ? "detect_leaks=0" : ":detect_leaks=0";

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The streams are opened before chdir, so a relative stdoutPath starts from the test's own
    // directory, and before setuid, while root's files can still be written.
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves alone the exit handlers and stdio buffers inherited from the test, whose
    // pending output would otherwise be written twice. Status 126 means a failed setup step, 125
    // rights not dropped, 124 tracing refused and 127 a failed exec.
    if (in < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (run.closeStdout) {
      ::close(STDOUT_FILENO);
    } else {
      const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0) ::_exit(126);
      ::dup2(out, STDOUT_FILENO);
    }
    if (!run.workingDirectory.empty() && ::chdir(run.workingDirectory.c_str()) != 0) ::_exit(126);
    // The signals a user sends act as they would from a shell, whatever the
    // test runner was started with.
    sigset_t none;
    // A blocked mask and an ignored signal both survive exec, so each is undone here.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    // The captured output and error are regular files, so this limit binds them too; 0 makes their
    // first byte fail.
    if (run.fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    // Set before the rights are dropped, since raising a hard limit takes privilege.
    for (const auto& [resource, value] : run.limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
    if (run.asNobody && ::geteuid() == 0) {
      const uid_t nobody = 65534;
      // The user goes last: without root, setgroups and setgid would be refused.
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
    }
    // Once tracing is on, a successful execv stops the child with SIGTRAP, so this stands right
    // before it.
    if (run.traced) {
      ::setenv("ASAN_OPTIONS", tracedSanitizerOptions.c_str(), 1);
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(124);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

StartedProgram::~StartedProgram() {
  // The test on pid_ matters: it is -1 once the run is reaped, and kill(-1) would signal every
  // process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaping before the members are destroyed means the child is gone when scratch_ removes its
    // directory.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// Call this once per run: afterwards pid_ is -1, which waitpid takes to mean any child.
ProgramResult StartedProgram::wait() {
  int wstatus = 0;
  while (::waitpid(pid_, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return reaped(wstatus);
}

ProgramResult StartedProgram::reaped(int wstatus) {
  // Cleared first, so that even if a read below throws, the destructor does not signal a pid the
  // kernel may have reused.
  pid_ = -1;
  ProgramResult result;
  // Death by SIGKILL, signal 9, gives 128 + 9 = 137, as in a shell.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // A redirected output may be a device such as /dev/full, which can be read without end.
  if (run_.stdoutPath.empty() && !run_.closeStdout) result.out = readFile(outPath_);
  result.err = readFile(errPath_);
  RunJournal::instance().note(run_.args, result);
  return result;
}

std::string quietConversion(const std::string& netlist, bool library) {
  ProgramRun run;
  run.args = library ? std::vector<std::string>{"-l", "-q"} : std::vector<std::string>{"-q"};
  run.input = netlist;
  const ProgramResult result = runRailfix(run);
  // Empty output is refused even with status 0, since a test comparing against it could pass when
  // both runs wrote nothing.
  if (result.status != 0 || result.out.empty()) {
    throw std::runtime_error("railfix " + std::string(library ? "-l -q" : "-q") +
                             ", run for the expected bytes, ended with status " +
                             std::to_string(result.status) + " and " + std::to_string(result.out.size()) +
                             " bytes of output; standard error:\n" + result.err);
  }
  return result.out;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // A difference at byte 100 shows bytes 60 to 139 of each text, one at byte 10 starts from 0.
  // When one text begins the other, at is the shorter size, so from stays within both and substr
  // cannot throw.
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at
         << "\n  actual:   [" << actual.substr(from, 80) << "]\n  expected: [" << expected.substr(from, 80)
         << "]";
}

ProgramResult runIn(const TempDir& dir, std::vector<std::string> args) {
  ProgramRun run;
  run.args = std::move(args);
  run.workingDirectory = dir.path();
  return runRailfix(run);
}

int shellIn(const TempDir& dir, const std::string& command) {
  // With && a failed cd keeps a simple command from running in the test's own directory.
  const std::string line = "cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1";
  return std::system(line.c_str());
}

}  // namespace railfix::testing
