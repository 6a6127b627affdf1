#pragma once
// The one function every mode converts a netlist with: bytes from a source,
// converted, to a writer. A small input, or a run on one thread, goes
// through the single pass of conversion_loop.h; a large one is cut into
// pieces converted on the worker threads (parallel_conversion.h). Both give
// the same bytes and end the same way.

#include <cstddef>
#include <ostream>

#include "driver/conversion_loop.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;
class WorkerPool;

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
};

// Converts everything source delivers into writer, flushed; the caller
// closes the output and adds its failure. listener, when set, hears of every
// statement, marker and warning with its place, in order; a large input is
// converted in pieces for it when it can hear pieces (parallel_conversion.h),
// else in the single pass. pool: the threads to convert on; without one, a run that
// goes parallel starts settings.jobs threads of its own.
StreamResult convertBytes(ByteSource& source, ByteWriter& writer, const ConversionSettings& settings,
                          ConversionListener* listener, WorkerPool* pool = nullptr);

// One line on diag for a conversion that failed; the exit status.
int reportStreamResult(const StreamResult& result, std::ostream& diag);

}  // namespace railfix
