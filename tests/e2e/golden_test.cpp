// Golden cases: each directory under cases/ holds a command line, an input
// netlist and the exact bytes the converter must write, and becomes a test
// of its own (run one alone with --gtest_filter=Golden/GoldenCase.Converts/NAME),
// and a second one through the parallel path at tiny piece sizes
// (Golden/GoldenCase.ConvertsInPieces/NAME), and a third one that gives its
// input to --check and --in-place in both modes, in pieces and in the single
// pass, for the same reports (Golden/GoldenCase.ReportsInPieces/NAME).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(RAILFIX_CASES_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs the case with extra words before its own and checks every outcome.
void checkCase(const std::string& name, const std::vector<std::string>& extraWords) {
  const fs::path dir = fs::path(RAILFIX_CASES_DIR) / name;
  ProgramRun run;
  run.args = extraWords;
  for (std::string& word : splitWords(readFile((dir / "args").string()))) run.args.push_back(std::move(word));
  run.input = readFile((dir / "in").string());
  const ProgramResult result = runRailfix(run);

  EXPECT_EQ(result.out, readFile((dir / "out").string()));
  const int status = fs::exists(dir / "status") ? std::stoi(readFile((dir / "status").string())) : 0;
  EXPECT_EQ(result.status, status);
  if (fs::exists(dir / "err")) {
    EXPECT_EQ(result.err, readFile((dir / "err").string()));
  } else if (status == 0) {
    EXPECT_EQ(result.err, "") << "a successful quiet run writes nothing to standard error";
  }
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, Converts) { checkCase(GetParam(), {}); }

// The same case cut into pieces and converted on worker threads, forced even
// for these small inputs: from one byte (every statement a piece of its own,
// every library .SUBCKT header resolved by the writer) to a few statements.
TEST_P(GoldenCase, ConvertsInPieces) {
  for (const char* pieceSize : {"1", "2", "7", "40", "300"}) {
    SCOPED_TRACE(std::string("piece size ") + pieceSize);
    checkCase(GetParam(), {"--jobs=3", std::string("---piece-size=") + pieceSize, "---parallel-above=0"});
  }
}

// What --check and --in-place say of the case's input, and the file they
// leave, in the single pass and in pieces.
std::string batchRun(const std::string& input, std::vector<std::string> args) {
  const TempDir dir;
  writeFile(dir.file("f"), input);
  args.push_back("f");
  ProgramRun run;
  run.args = std::move(args);
  run.workingDirectory = dir.path();
  const ProgramResult result = runRailfix(run);
  return "status " + std::to_string(result.status) + "\nout:\n" + result.out + "err:\n" + result.err +
         "file:\n" + readFile(dir.file("f"));
}

TEST_P(GoldenCase, ReportsInPieces) {
  const std::string input = readFile((fs::path(RAILFIX_CASES_DIR) / GetParam() / "in").string());
  const std::vector<std::vector<std::string>> modes = {
      {"--check"}, {"--check", "-l"}, {"--in-place", "--force"}, {"--in-place", "--force", "-l"}};
  for (const std::vector<std::string>& mode : modes) {
    std::vector<std::string> serial = mode;
    serial.push_back("--jobs=1");
    const std::string expected = batchRun(input, serial);
    for (const char* pieceSize : {"1", "3", "17"}) {
      SCOPED_TRACE(::testing::PrintToString(mode) + ", piece size " + pieceSize);
      std::vector<std::string> pieces = mode;
      pieces.insert(pieces.end(),
                    {"--jobs=3", std::string("---piece-size=") + pieceSize, "---parallel-above=0"});
      EXPECT_EQ(batchRun(input, pieces), expected);
    }
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenCase);
INSTANTIATE_TEST_SUITE_P(Golden, GoldenCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace railfix::testing
