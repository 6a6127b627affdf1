#include "engine/parallel_conversion.h"

#include <memory>
#include <optional>
#include <string>

#include "convert/conversion_state.h"
#include "engine/conversion_observer.h"
#include "engine/conversion_pass.h"
#include "engine/piece_conversion.h"
#include "engine/piece_pipeline.h"
#include "engine/piece_reader.h"
#include "engine/piece_writer.h"

namespace railfix {

namespace {

bool firstLineEndsInCrLf(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r';
}

// How the reading of the pieces stopped.
enum class ReadingEnd {
  AllSubmitted,      // every byte of the input is in a piece
  OutputEnded,       // a piece ended the output before the input ended
  OneLongStatement,  // a statement outgrew the longest piece
  NoWriter,          // the system started no writer thread: nothing submitted
};

// The first stage: reads and cuts the pieces on this thread and submits each
// to the pipeline, which converts and writes them meanwhile. start: where the
// piece being read starts, for the single pass after one long statement.
ReadingEnd cutAndSubmit(PieceReader& reader, PiecePipeline& pipeline, PieceWriter& pieceWriter,
                        PieceStart& start, ConversionListener* listener) {
  for (;;) {
    if (!reader.readPiece()) return ReadingEnd::OneLongStatement;
    if (start.first) {
      start.crLf = firstLineEndsInCrLf(reader.piece());
      pieceWriter.setCrLf(start.crLf);
      if (!pipeline.startWriting(pieceWriter)) return ReadingEnd::NoWriter;
    }
    PieceTask* task = pipeline.nextFree();
    if (task == nullptr) return ReadingEnd::OutputEnded;
    reader.takePiece(task->bytes);
    task->start = start;
    if (listener != nullptr) task->result.listener = listener->pieceListener();
    pipeline.submit(*task);
    start.first = false;
    start.inSubcircuit = reader.inSubcircuitAtCut();
    if (reader.exhausted()) return ReadingEnd::AllSubmitted;
  }
}

// The single pass over the rest of the input, from the statement start
// where start says, after the pieces pieceWriter wrote (none when
// start.first), in the state they leave.
StreamResult convertRest(PieceReader& reader, ByteWriter& writer, const PieceStart& start,
                         const PieceWriter& pieceWriter, ConversionListener* listener) {
  PieceReader::Rest rest(reader);
  // A listener hears the rest as one more piece.
  const std::unique_ptr<PieceListener> heard = listener != nullptr ? listener->pieceListener() : nullptr;
  ConversionPass pass(rest, writer, heard.get());
  ConversionState state;
  state.libraryMode = start.libraryMode;
  state.inSubcircuit = start.inSubcircuit;
  state.registry = pieceWriter.calls();
  const long linesBefore = pieceWriter.inputLines();
  StreamResult result =
      pass.run(state, {start.first, start.first ? std::nullopt : std::optional(start.crLf)});
  if (heard != nullptr) listener->mergePiece(*heard, PiecePlaces{pieceWriter.outputLines(), linesBefore});
  if (result.outcome.unterminated) result.outcome.unterminatedLine += linesBefore;
  result.readError = reader.readError();
  return result;
}

}  // namespace

StreamResult convertInPieces(std::string prefix, ByteSource& source, ByteWriter& writer,
                             const ConversionSettings& settings, WorkerPool& pool,
                             ConversionListener* listener) {
  const PieceSizes sizes(settings.pieceSize, pool.threads());
  PieceReader reader(std::move(prefix), source, settings.libraryMode, sizes);
  PieceWriter pieceWriter(writer, settings.libraryMode, listener);
  PiecePipeline pipeline(pool, sizes.inFlight);

  // Reading and cutting on this thread, converting on the pool's, writing
  // in order on the pipeline's, all at once.
  PieceStart start{settings.libraryMode, false, true, false};
  const ReadingEnd end = cutAndSubmit(reader, pipeline, pieceWriter, start, listener);
  pipeline.finish();

  // How the run ends. After one long statement the rest goes through the
  // single pass to the same output, unless a piece before ended it.
  // Without a writer thread the single pass converts it all, on this thread.
  if ((end == ReadingEnd::OneLongStatement || end == ReadingEnd::NoWriter) && !pipeline.outputEnded()) {
    return convertRest(reader, writer, start, pieceWriter, listener);
  }
  StreamResult result;
  if (pieceWriter.outOfMemory()) {
    result.outOfMemory = true;
    return result;
  }
  result.outcome = pieceWriter.outcome();
  result.writeError = pieceWriter.writeError();
  // A read error that cut the input short is reported, unless an unclosed
  // expression ended the output before the last piece of what was read (the
  // single pass would not have read so far).
  if (!result.outcome.unterminated || (end == ReadingEnd::AllSubmitted && pipeline.endedWithLast())) {
    result.readError = reader.readError();
  }
  return result;
}

}  // namespace railfix
