#pragma once
// The one function every mode converts a netlist with: bytes from a source,
// converted, to a writer. A small input, or a run on one thread, goes
// through the single pass (conversion_pass.h); a large one is cut into
// pieces converted on the worker threads (parallel_conversion.h). Both give
// the same bytes and end the same way.

#include "engine/conversion_settings.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;
class WorkerPool;

// Whether convertBytes cuts an input of inputSize bytes into pieces under
// settings (when its listener can hear pieces and the conversion is no task
// of the pool), rather than taking the single pass: for a mode that plans
// its threads around the large files.
bool cutsIntoPieces(const ConversionSettings& settings, unsigned long long inputSize);

// Converts everything source delivers into writer, flushed; the caller
// closes the output and adds its failure. listener, when set, hears of every
// statement, marker and warning with its place, in order; a large input is
// converted in pieces for it when it can hear pieces (parallel_conversion.h),
// else in the single pass. pool: the threads to convert on; without one, a run that
// goes parallel starts settings.jobs threads of its own, or as many as the
// system starts (none: the single pass). Never throws: memory that cannot be
// had ends the conversion with StreamResult::outOfMemory.
StreamResult convertBytes(ByteSource& source, ByteWriter& writer, const ConversionSettings& settings,
                          ConversionListener* listener, WorkerPool* pool = nullptr);

}  // namespace railfix
