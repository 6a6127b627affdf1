#pragma once
// The single pass: a whole netlist converted on the calling thread, one
// statement at a time, with the reader, the observer, the sink and the
// state of one run. Needs no threads: a build of the conversion alone
// (railfix_core) converts with it.

#include "engine/conversion_settings.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;

// Converts everything source delivers into writer, flushed; listener, when
// set, hears of every statement, marker and warning with its place.
StreamResult convertInOnePass(ByteSource& source, ByteWriter& writer, bool libraryMode,
                              ConversionListener* listener);

}  // namespace railfix
