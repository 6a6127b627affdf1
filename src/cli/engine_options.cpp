#include "cli/engine_options.h"

#include <charconv>
#include <cstddef>
#include <string_view>

namespace railfix {

namespace {

// The whole of text as a decimal number of at most max.
bool parseCount(std::string_view text, std::size_t max, std::size_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool startsWith(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool takeEngineOptions(std::vector<std::string>& words, ConversionSettings& settings, std::ostream& diag) {
  std::size_t j = 1;
  while (j < words.size()) {
    const std::string_view word = words[j];
    std::size_t value = 0;
    if (startsWith(word, "--jobs")) {
      if (!startsWith(word, "--jobs=") || !parseCount(word.substr(7), kMaxJobs, value) || value == 0) {
        diag << "railfix: '" << word << "': give the number of threads as --jobs=N, N from 1 to " << kMaxJobs
             << "\nTry 'railfix --help' for more information.\n";
        return false;
      }
      settings.jobs = static_cast<unsigned>(value);
    } else if (startsWith(word, "---piece-size=")) {
      if (!parseCount(word.substr(14), static_cast<std::size_t>(-1), value) || value == 0) {
        diag << "railfix: '" << word << "': the piece size is a number of bytes from 1 up\n";
        return false;
      }
      settings.pieceSize = value;
    } else if (startsWith(word, "---parallel-above=")) {
      if (!parseCount(word.substr(18), static_cast<std::size_t>(-1), value)) {
        diag << "railfix: '" << word << "': the size is a number of bytes\n";
        return false;
      }
      settings.parallelAbove = value;
    } else {
      ++j;
      continue;
    }
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(j));
  }
  return true;
}

}  // namespace railfix
