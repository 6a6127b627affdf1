#pragma once
// The options of the conversion engine on the classic command line, taken
// out of the words before the classic options are read, wherever they stand:
//   --jobs=N              convert on at most N threads (1: the single pass)
//   ---piece-size=N       for tests only, not in the manual: cut the netlist
//   ---parallel-above=N   into pieces of about N bytes, and take the parallel
//                         path for inputs of more than N bytes
// A word that begins with "--jobs" but is not --jobs=N with N from 1 to
// kMaxJobs is a usage error, as is a malformed test option.

#include <ostream>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"

namespace railfix {

// Removes the options from words (the program's name first) into settings.
// Returns false after writing the reason to diag.
bool takeEngineOptions(std::vector<std::string>& words, ConversionSettings& settings, std::ostream& diag);

}  // namespace railfix
