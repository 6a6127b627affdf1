#pragma once
// The conversion of a large netlist on many threads, in three stages at
// once:
//  - the caller's thread reads the input and cuts it at safe statement
//    starts (piece_reader.h, piece_cutter.h);
//  - the worker pool converts each piece apart, with its own reader, state
//    and output buffer (piece_conversion.h);
//  - a writer thread writes the converted pieces in their order
//    (piece_writer.h), so that reading and writing overlap.
// The pipeline between them (piece_pipeline.h) bounds the work in flight: a
// few pieces more than there are threads, each about
// ConversionSettings::pieceSize long, so memory does not grow with the
// input.
//
// While it writes a piece in a library, the writer fills in the power pins
// the piece left open, from the calls of every piece before (since the last
// .END), and carries the calls on to the next piece. It names the input line
// of an unclosed expression by counting the lines of the pieces before; that
// expression ends the output with its piece, as the single pass ends it, and
// so does a failed write. A statement longer than many pieces (a stimulus
// that runs on for ever) is no work for many threads: from there on the
// single pass takes over, in the state the pieces leave.
//
// A listener (one whose pieceListener() gives one for each piece) hears the
// run as the single pass would tell it: each piece is heard by its own
// listener while it converts, with places counted in the piece, and the
// writer merges them into listener in order as it writes each piece, adding
// the output and input lines of the pieces before and the lines the pins it
// filled in took. What a piece's listener holds is bounded by the piece.

#include <string>

#include "engine/conversion_settings.h"
#include "engine/worker_pool.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;

// prefix: bytes already read from the front of the input; source: the rest.
StreamResult convertInPieces(std::string prefix, ByteSource& source, ByteWriter& writer,
                             const ConversionSettings& settings, WorkerPool& pool,
                             ConversionListener* listener = nullptr);

}  // namespace railfix
