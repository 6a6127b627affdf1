#pragma once
// What a conversion is asked to do and what it gives back: the settings a
// mode hands the engine, and the result of converting one stream.

#include <cstddef>

#include "engine/conversion_loop.h"

namespace railfix {

// The most threads a run may ask for.
inline constexpr unsigned kMaxJobs = 1024;

struct ConversionSettings {
  static constexpr std::size_t kDefaultPieceSize = 512 * 1024;
  static constexpr std::size_t kDefaultParallelAbove = 4 * 1000 * 1000;

  bool libraryMode = false;
  // Threads that may convert at once; 1 is the single pass.
  unsigned jobs = 1;
  // Where the netlist is cut: at the first safe statement start at or after
  // this many bytes from the last cut.
  std::size_t pieceSize = kDefaultPieceSize;
  // Inputs of at most this many bytes take the single pass.
  std::size_t parallelAbove = kDefaultParallelAbove;
};

struct StreamResult {
  ConversionOutcome outcome;
  int writeError = 0;  // the first failed write, flush or close of the output
  int readError = 0;
  // Memory for the conversion could not be had: the output stopped short.
  bool outOfMemory = false;
};

}  // namespace railfix
