/*
 * Reads switches against a caller's table and leaves the results in the table itself. The scan
 * keeps one index: it steps over words that are no switch, while a recognised option and its
 * arguments are erased at that index, which brings the next word under it. The first error ends
 * the scan, with words and table partly changed.
 */
#include "cli/options.h"

#include <string_view>

#include "text/ascii.h"

namespace railfix {

namespace {

// A lone "-" counts as a switch too, and so does a path that starts with "/".
bool isSwitch(const std::string& word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// Removes words[j]; false, with the message written, when there is none.
bool removeWord(std::vector<std::string>& words, std::size_t j, const OptionSpec& option,
                std::ostream& diag) {
  if (j >= words.size()) {
    diag << "Not enough arguments for option " << option.name << "\n";
    return false;
  }
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(j));
  return true;
}

std::optional<std::string> wordAt(const std::vector<std::string>& words, std::size_t j) {
  if (j < words.size()) return words[j];
  return std::nullopt;
}

}  // namespace

int parseOptions(std::vector<std::string>& words, std::span<OptionSpec> table, std::ostream& diag) {
  for (OptionSpec& option : table) {
    option.seen = false;
    option.args.clear();
  }
  std::size_t j = 1;  // the program's own name is no option, even as /usr/bin/railfix
  while (j < words.size()) {
    if (!isSwitch(words[j])) {
      ++j;
      continue;
    }
    std::string_view rest = std::string_view(words[j]).substr(1);
    OptionSpec* option = nullptr;
    for (OptionSpec& candidate : table) {
      // The first match in table order wins, so a name that begins another one must stand after
      // it.
      if (prefixEqualsIgnoreCase(rest, candidate.name, candidate.name.size())) {
        option = &candidate;
        break;
      }
    }
    if (option == nullptr) {
      diag << "Unknown option " << rest << "\n";
      return -1;
    }
    if (option->seen) {
      diag << "Option " << option->name << " used more than once\n";
      return -1;
    }
    option->seen = true;
    // What the option word holds beyond the option's letters.
    const std::string attached(
        rest.substr(option->name.size() < rest.size() ? option->name.size() : rest.size()));

    // With argCount 2, "-xA B" and "-x A B" both give A and B: the attached text stands in for the
    // first argument, and its removal takes the option word away. A missing argument is pushed as
    // an empty optional, then removeWord fails on it and reports the error.
    if (option->argCount > 0) {
      std::optional<std::string> value;
      if (!attached.empty()) {
        value = attached;
      } else {
        if (!removeWord(words, j, *option, diag)) return -1;
        value = wordAt(words, j);
      }
      option->args.reserve(static_cast<std::size_t>(option->argCount));
      for (int k = 0; k < option->argCount; ++k) {
        option->args.push_back(value);
        if (!removeWord(words, j, *option, diag)) return -1;
        value = wordAt(words, j);
      }
    } else if (option->argCount == -1) {
      // The next word is never taken as the argument; without attached text the entry is an empty
      // optional.
      option->args.push_back(attached.empty() ? std::nullopt : std::optional<std::string>(attached));
      if (!removeWord(words, j, *option, diag)) return -1;
    } else {
      // Switches cannot be run together: with l and q in the table, "-lq" ends here.
      if (!attached.empty()) {
        diag << "Text following option " << option->name << "\n";
        return -1;
      }
      if (!removeWord(words, j, *option, diag)) return -1;
    }
  }
  return 0;
}

}  // namespace railfix
