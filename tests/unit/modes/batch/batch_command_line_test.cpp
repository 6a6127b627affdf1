/*
 * Checks how the words of a batch command line are recognised, parsed and refused, by tables that
 * pair argument words with the outcome expected. The words pass through line(), which puts the
 * program name in front, and then go either to isBatchCommandLine for a yes or no, or to
 * parseBatchCommandLine, which gives a BatchCommand or a UsageError. The rows share no state, and
 * the operands are plain words that are not opened here, so names such as a.cir need not exist.
 */
#include "modes/batch/batch_command_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace railfix {
namespace {

// Both functions take the words as main gets them, with the program name first; without it the
// first word of a row would stand in that place. The vector comes by value, so the insertion
// changes a copy and the row keeps its own words for the failure message.
std::vector<std::string> line(std::vector<std::string> words) {
  words.insert(words.begin(), "railfix");
  return words;
}

// Recognition is stricter than parsing: a mode word counts when spelled out in full and without a
// value, so "--in" and "--check=1" give false, although the parser takes prefixes such as "--lib"
// for other options. Its place before "--" does not matter, as "a.cir --restore" shows; after "--"
// the same word is a file name.
TEST(BatchCommandLine, OnlyAWholeModeWordBeforeAnyDoubleDashMakesABatchLine) {
  struct Case {
    std::vector<std::string> words;
    bool batch;
  } cases[] = {
      {{"--in-place", "a.cir"}, true},
      {{"a.cir", "-l", "--check"}, true},
      {{"--check=1"}, false},
      {{"--in"}, false},
      {{"a.cir", "--restore"}, true},
      {{"--rest", "a.cir"}, false},
      {{"--", "--in-place"}, false},
      {{"-q", "/in-place"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // A vector of strings has no stream operator, so PrintToString spells out the words of the row
    // that failed.
    EXPECT_EQ(isBatchCommandLine(line(c.words)), c.batch) << ::testing::PrintToString(c.words);
  }
}

// A row gives the resulting options with their defaults: ".bak" without --suffix, and 0 without
// --jobs, a value the user cannot ask for because --jobs=0 is refused. A value may follow "=" or
// be the next word ("--jobs=3", "--jobs 8"). Where --suf=.a comes before --suffix=.b, both set the
// same option and ".b" stays.
TEST(BatchCommandLine, ReadsOptionsAnywhereBeforeTheDoubleDashAndEverythingElseAsFiles) {
  struct Case {
    std::vector<std::string> words;
    BatchMode mode;
    // The rows fill these by position, library before force; exchanging the two would still
    // compile and compare the wrong options.
    bool library, force;
    std::string suffix;
    unsigned jobs;
    std::vector<std::string> files;
  } cases[] = {
      {{"--in-place", "a.cir"}, BatchMode::InPlace, false, false, ".bak", 0, {"a.cir"}},
      {{"a.lib", "-l", "--in-place", "/abs/b.lib"},
       BatchMode::InPlace,
       true,
       false,
       ".bak",
       0,
       {"a.lib", "/abs/b.lib"}},
      {{"--check", "--library", "--jobs=3", "x"}, BatchMode::Check, true, false, ".bak", 3, {"x"}},
      {{"--in-place", "--suffix", ".old", "--force", "x"}, BatchMode::InPlace, false, true, ".old", 0, {"x"}},
      {{"--in-place", "--suffix=~", "--jobs", "8", "x"}, BatchMode::InPlace, false, false, "~", 8, {"x"}},
      // Unambiguous prefixes, grouped short options, the last of a repeated option.
      {{"--in-place", "--lib", "--fo", "--suf=.a", "--suffix=.b", "-ll", "x"},
       BatchMode::InPlace,
       true,
       true,
       ".b",
       0,
       {"x"}},
      {{"--restore", "--suffix=.orig", "--force", "a"}, BatchMode::Restore, false, true, ".orig", 0, {"a"}},
      {{"a", "--restore", "-l"}, BatchMode::Restore, true, false, ".bak", 0, {"a"}},
      // After -- every word is a file, options and lone slashes included.
      {{"--in-place", "--", "-l", "--force", "/"},
       BatchMode::InPlace,
       false,
       false,
       ".bak",
       0,
       {"-l", "--force", "/"}},
  };
  for (const Case& c : cases) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine(line(c.words));
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // A refused line holds no command to look into, so the test ends here with the parser's
    // message instead of going on to the comparisons.
    ASSERT_TRUE(command) << command.error().text;
    ASSERT_EQ(command->action, BatchCommand::Action::Run);
    EXPECT_EQ(command->options.mode, c.mode);
    EXPECT_EQ(command->options.library, c.library);
    EXPECT_EQ(command->options.force, c.force);
    EXPECT_EQ(command->options.suffix, c.suffix);
    EXPECT_EQ(command->options.jobs, c.jobs);
    EXPECT_EQ(command->options.files, c.files);
  }
}

// Some rows also fix how words are consumed and which complaint is made. In "--suffix --in-place
// a" the mode word becomes the suffix, so the mode is reported missing. "-lx" gets past l and
// fails at x. A clash with --restore names --restore first, whichever was typed first. For --jobs,
// 0 and 1025 lie just outside the range, and 99999999999 does not fit in 32 bits and must be
// refused, not cut down. The three-dash options refuse a bad number without naming a range.
TEST(BatchCommandLine, UsageErrorsInTheGnuWordingThenTheHelpPointer) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--in-place", "--forse", "a"}, "railfix: unrecognized option '--forse'\n"},
      {{"--in-place", "--forse=1", "a"}, "railfix: unrecognized option '--forse=1'\n"},
      {{"--in-place", "-q", "a"}, "railfix: invalid option -- 'q'\n"},
      {{"--in-place", "-lx", "a"}, "railfix: invalid option -- 'x'\n"},
      {{"--in-place", "--force=yes", "a"}, "railfix: option '--force' doesn't allow an argument\n"},
      {{"--in-place", "a", "--suffix"}, "railfix: option '--suffix' requires an argument\n"},
      {{"--in-place", "a", "--jobs"}, "railfix: option '--jobs' requires an argument\n"},
      {{"--in-place", "-", "a"}, "railfix: '-' is not a FILE here: the batch modes read named files only\n"},
      {{"--in-place", "--", "-"}, "railfix: '-' is not a FILE here: the batch modes read named files only\n"},
      {{"--in-place"}, "railfix: missing file operand\n"},
      {{"--in-place", "-l", "--"}, "railfix: missing file operand\n"},
      {{"--in-place", "--check", "a"}, "railfix: --in-place and --check cannot be used together\n"},
      {{"--suffix", "--in-place", "a"}, "railfix: --in-place, --check, --diff or --restore is missing\n"},
      {{"--restore", "--in-place", "a"}, "railfix: --restore and --in-place cannot be used together\n"},
      {{"--check", "--restore", "a"}, "railfix: --restore and --check cannot be used together\n"},
      {{"--diff", "--restore", "a"}, "railfix: --restore and --diff cannot be used together\n"},
      {{"--restore", "-l", "--circuit", "a"},
       "railfix: -l (--library) and --circuit cannot be used together\n"},
      {{"--restore"}, "railfix: missing file operand\n"},
      {{"--in-place", "--suffix=", "a"},
       "railfix: the backup suffix is empty: the backup would be the file itself\n"},
      {{"--in-place", "--suffix=/b", "a"},
       "railfix: the backup suffix '/b' holds a '/': a backup stands beside its file\n"},
      {{"--check", "--jobs=0", "a"},
       "railfix: invalid argument '0' for '--jobs' (a number from 1 to 1024 is expected)\n"},
      {{"--check", "--jobs=2x", "a"},
       "railfix: invalid argument '2x' for '--jobs' (a number from 1 to 1024 is expected)\n"},
      {{"--check", "--jobs=1025", "a"},
       "railfix: invalid argument '1025' for '--jobs' (a number from 1 to 1024 is expected)\n"},
      {{"--check", "--jobs=-1", "a"},
       "railfix: invalid argument '-1' for '--jobs' (a number from 1 to 1024 is expected)\n"},
      {{"--check", "--jobs=99999999999", "a"},
       "railfix: invalid argument '99999999999' for '--jobs' (a number from 1 to 1024 is expected)\n"},
      {{"--check", "---piece-size=0", "a"}, "railfix: invalid argument '0' for '---piece-size'\n"},
      {{"--check", "---piece-size=4k", "a"}, "railfix: invalid argument '4k' for '---piece-size'\n"},
      {{"--check", "---parallel-above=", "a"}, "railfix: invalid argument '' for '---parallel-above'\n"},
      {{"--check", "---parallel-above=-1", "a"}, "railfix: invalid argument '-1' for '---parallel-above'\n"},
  };
  for (const Case& c : cases) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine(line(c.words));
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ASSERT_FALSE(command);
    // The help pointer ends each of these messages, so the rows leave it out. Comparing the whole
    // text also catches a missing line end or a second complaint after the first.
    EXPECT_EQ(command.error().text, c.message + "Try 'railfix --help' for more information.\n");
  }
}

// --help and --version act where they stand, as in the GNU tools: an error
// before them wins, one after them is never reached.
TEST(BatchCommandLine, HelpAndVersionActWhereTheyStand) {
  // No row names a file, so --help and --version must be answered before a missing operand is
  // reported. "--he" shows that a prefix is enough here too.
  struct Case {
    std::vector<std::string> words;
    std::optional<BatchCommand::Action> action;  // none: a usage error
  } cases[] = {
      {{"--in-place", "--help"}, BatchCommand::Action::Help},
      {{"--check", "--he", "--forse"}, BatchCommand::Action::Help},
      {{"--check", "--version", "--check"}, BatchCommand::Action::Version},
      {{"--check", "--forse", "--help"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine(line(c.words));
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // Success must agree with the presence of an expected action. Stopping on a mismatch also
    // keeps the lines below from reading an empty optional when a line expected to fail is
    // accepted.
    ASSERT_EQ(static_cast<bool>(command), c.action.has_value());
    if (command) {
      EXPECT_EQ(command->action, *c.action);
    }
  }
}

}  // namespace
}  // namespace railfix
