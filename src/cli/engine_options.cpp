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

}  // namespace

bool takeEngineOptions(std::vector<std::string>& words, ConversionSettings& settings, std::ostream& diag) {
  std::size_t j = 1;
  while (j < words.size()) {
    const std::string_view word = words[j];
    if (startsWith(word, "--jobs")) {
      const std::optional<unsigned> jobs =
          startsWith(word, "--jobs=") ? jobsValue(word.substr(7)) : std::nullopt;
      if (!jobs) {
        diag << "railfix: '" << word << "': give the number of threads as --jobs=N, N from 1 to " << kMaxJobs
             << "\nTry 'railfix --help' for more information.\n";
        return false;
      }
      settings.jobs = *jobs;
    } else if (startsWith(word, kPieceSizeOption)) {
      const std::optional<std::size_t> size = pieceSizeValue(word.substr(kPieceSizeOption.size()));
      if (!size) {
        diag << "railfix: '" << word << "': the piece size is a number of bytes from 1 up\n";
        return false;
      }
      settings.pieceSize = *size;
    } else if (startsWith(word, kParallelAboveOption)) {
      const std::optional<std::size_t> size = parallelAboveValue(word.substr(kParallelAboveOption.size()));
      if (!size) {
        diag << "railfix: '" << word << "': the size is a number of bytes\n";
        return false;
      }
      settings.parallelAbove = *size;
    } else {
      ++j;
      continue;
    }
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(j));
  }
  return true;
}

}  // namespace railfix
