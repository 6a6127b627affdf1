// The two GNU long options, --help and --version, run against the built
// binary: the version comes from the build, and a failed write of either
// text is a failure, not a silent success.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

TEST(LongOptions, VersionNamesTheProjectVersionOfTheBuild) {
  ProgramRun run;
  run.args = {"--version"};
  const ProgramResult result = runRailfix(run);
  EXPECT_EQ(result.out, "railfix " RAILFIX_PROJECT_VERSION "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// Each long option with standard output on a full device and with it closed:
// the text cannot be written, so the run fails with one line on standard error.
TEST(LongOptions, AFailedWriteOfTheTextFailsTheRun) {
  const std::vector<std::vector<std::string>> commandLines = {{"--help"}, {"--version"}, {"-q", "--help"}};
  for (const auto& args : commandLines) {
    for (const bool closed : {false, true}) {
      ProgramRun run;
      run.args = args;
      run.input = "Title\nU1 AND(2) A B Y D0_GATE IO_STD\n";
      if (closed) {
        run.closeStdout = true;
      } else {
        run.stdoutPath = "/dev/full";
      }
      const ProgramResult result = runRailfix(run);
      std::string words;
      for (const std::string& word : args) words += word + " ";
      SCOPED_TRACE(words + (closed ? "with standard output closed" : "onto /dev/full"));
      EXPECT_EQ(result.status, 1);
      const std::string prefix = "railfix: error writing the output: ";
      EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
      EXPECT_GT(result.err.size(), prefix.size() + 1) << "the reason is missing: " << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line expected: " << result.err;
    }
  }
}

}  // namespace
}  // namespace railfix::testing
