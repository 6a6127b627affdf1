#pragma once
// The interactive mode as a whole: the dialogue, then the conversion of the
// file in place, with everything the user is told on the way.

#include <cstddef>
#include <istream>
#include <ostream>

#include "engine/conversion_engine.h"
#include "files/file_system.h"
#include "files/interrupt_cleanup.h"

namespace railfix {

// The temporary names one conversion in place registers at most at once.
constexpr std::size_t kInteractiveCleanupSlots = 2;

// Asks its questions on diag, reading the answers from answers, converts the
// file through fs, and returns the exit status. cleanup, when given, removes
// the temporary files if a signal ends the program.
// settings: how the engine converts (its libraryMode comes from the dialogue).
int runInteractive(std::istream& answers, std::ostream& diag, bool libraryGiven, FileSystem& fs,
                   InterruptCleanup* cleanup, ConversionSettings settings = {});

}  // namespace railfix
