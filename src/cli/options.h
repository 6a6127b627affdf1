#pragma once
// The command-line option table and its parser. A switch is introduced by
// "-" or "/", and option letters match in either case.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace railfix {

struct OptionSpec {
  std::string name;  // the option's letters, without the switch character
  // n > 0: takes n argument words; -1: one optional argument attached to the
  // option word; 0 or any other negative value: no argument.
  std::int16_t argCount = 0;
  std::vector<std::optional<std::string>> args;  // filled when the option is seen
  bool seen = false;
};

// Scans words (the program's own name first, which is skipped). Recognised
// option words and the argument words they take are removed from words; all
// other words stay. Returns 0, or -1 after writing the reason to diag.
int parseOptions(std::vector<std::string>& words, std::span<OptionSpec> table, std::ostream& diag);

}  // namespace railfix
