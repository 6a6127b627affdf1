/*
 * Takes the engine's options out of the command line in one pass, so that the classic parser,
 * which does not know them, never meets them. Each option found is checked, stored in the settings
 * and erased; other words stay in their order. A bad value stops the pass at once, with the
 * options before it already stored and removed.
 */
#include "cli/engine_options.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "modes/engine_option_values.h"

namespace railfix {

namespace {

bool startsWith(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

// The value of a test option, word being option=N, into setting; false
// after telling diag what the value must be.
bool takeSize(std::string_view word, std::string_view option,
              std::optional<std::size_t> (*valueOf)(std::string_view), std::string_view mustBe,
              std::size_t& setting, std::ostream& diag) {
  const std::optional<std::size_t> value = valueOf(word.substr(option.size()));
  if (!value) {
    diag << "railfix: '" << word << "': " << mustBe << "\n";
    return false;
  }
  // An option given twice is no error: the later value overwrites the earlier one.
  setting = *value;
  return true;
}

}  // namespace

bool takeEngineOptions(std::vector<std::string>& words, ConversionSettings& settings, std::ostream& diag) {
  std::size_t j = 1;
  while (j < words.size()) {
    const std::string_view word = words[j];
    // The test leaves out the "=", so that "--jobs" alone or "--jobs4" gets the message below
    // instead of passing through as an unknown word.
    if (startsWith(word, "--jobs")) {
      constexpr std::string_view kJobsIs = "--jobs=";
      const std::optional<unsigned> jobs =
          startsWith(word, kJobsIs) ? jobsValue(word.substr(kJobsIs.size())) : std::nullopt;
      if (!jobs) {
        diag << "railfix: '" << word << "': give the number of threads as --jobs=N, N from 1 to " << kMaxJobs
             << "\nTry 'railfix --help' for more information.\n";
        return false;
      }
      settings.jobs = *jobs;
    } else if (startsWith(word, kPieceSizeOption)) {
      if (!takeSize(word, kPieceSizeOption, pieceSizeValue, "the piece size is a number of bytes from 1 up",
                    settings.pieceSize, diag)) {
        return false;
      }
    } else if (startsWith(word, kParallelAboveOption)) {
      if (!takeSize(word, kParallelAboveOption, parallelAboveValue, "the size is a number of bytes",
                    settings.parallelAbove, diag)) {
        return false;
      }
    } else {
      ++j;
      continue;
    }
    // j stays put, as the next word moves into its place. The view in word is of no use after
    // this.
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(j));
  }
  return true;
}

}  // namespace railfix
