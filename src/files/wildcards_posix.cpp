#include "files/wildcards.h"

namespace railfix {

// The shell has expanded every pattern already: "*" that reaches the program
// is a character of a name.
bool expandWildcards(const std::string&, std::vector<std::string>&) { return false; }

}  // namespace railfix
