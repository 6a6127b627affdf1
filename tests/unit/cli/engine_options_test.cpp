// The engine's options on the classic command line: taken out wherever they
// stand, the classic words left as they were, and each refused value told
// in its own message.

#include "cli/engine_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace railfix {
namespace {

// Options stand before, between and after the classic words, so the words that stay must close up
// in their old order. A zero is accepted for parallelAbove, though the piece size refuses it, and
// 1024 is the top of the range for jobs.
TEST(EngineOptions, TakesTheOptionsOutAndLeavesTheClassicWords) {
  std::vector<std::string> words{"railfix", "---piece-size=4096", "-l", "--jobs=3", "---parallel-above=0",
                                 "-q",      "--jobs=1024"};
  ConversionSettings settings;
  std::ostringstream diag;
  ASSERT_TRUE(takeEngineOptions(words, settings, diag));
  EXPECT_EQ(diag.str(), "");
  EXPECT_EQ(words, (std::vector<std::string>{"railfix", "-l", "-q"}));
  EXPECT_EQ(settings.jobs, 1024u);  // the last one given
  EXPECT_EQ(settings.pieceSize, 4096u);
  EXPECT_EQ(settings.parallelAbove, 0u);
}

TEST(EngineOptions, RefusedValuesAreToldWholeInTheirOwnWords) {
  // Only the refusals of --jobs end with this line; the two size messages stop after their own
  // sentence.
  const std::string tryHelp = "Try 'railfix --help' for more information.\n";
  struct Case {
    std::string word;
    std::string message;
  } cases[] = {
      {"--jobs", "railfix: '--jobs': give the number of threads as --jobs=N, N from 1 to 1024\n" + tryHelp},
      {"--jobs=0",
       "railfix: '--jobs=0': give the number of threads as --jobs=N, N from 1 to 1024\n" + tryHelp},
      {"--jobs4", "railfix: '--jobs4': give the number of threads as --jobs=N, N from 1 to 1024\n" + tryHelp},
      {"---piece-size=0", "railfix: '---piece-size=0': the piece size is a number of bytes from 1 up\n"},
      {"---piece-size=4k", "railfix: '---piece-size=4k': the piece size is a number of bytes from 1 up\n"},
      {"---parallel-above=", "railfix: '---parallel-above=': the size is a number of bytes\n"},
      {"---parallel-above=-1", "railfix: '---parallel-above=-1': the size is a number of bytes\n"},
  };
  // Each case has its own settings and stream, so the text compared is the whole output of one
  // refusal. A bare --jobs and the run-together --jobs4 are refused as well, not left in words as
  // if they were classic ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> words{"railfix", "-q", c.word};
    ConversionSettings settings;
    std::ostringstream diag;
    EXPECT_FALSE(takeEngineOptions(words, settings, diag));
    EXPECT_EQ(diag.str(), c.message);
  }
}

}  // namespace
}  // namespace railfix
