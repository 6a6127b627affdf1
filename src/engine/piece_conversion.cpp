#include "engine/piece_conversion.h"

#include "convert/conversion_state.h"
#include "engine/conversion_loop.h"
#include "engine/conversion_observer.h"
#include "engine/statement_iterator.h"
#include "reader/byte_source.h"
#include "reader/statement_reader.h"
#include "text/output_sink.h"

namespace railfix {

namespace {

// The piece's own output: a string that grows, and the places of the power
// pins the writer fills in.
class PieceRecorder final : public OutputObserver {
 public:
  explicit PieceRecorder(PieceResult& result) : result_(result) {}
  void watch(const OutputSink& sink) { sink_ = &sink; }

  void marker(std::string_view) override {}
  void powerPinsDeferred(std::string_view subcircuitName) override {
    result_.deferred.push_back({offset(), std::string(subcircuitName)});
  }

 private:
  std::size_t offset() const { return result_.output.size() + sink_->pending().size(); }

  PieceResult& result_;
  const OutputSink* sink_ = nullptr;
};

// The physical lines of bytes: its line feeds, and a last line without one.
// In runs of 255 bytes, each counted in one byte, which the compiler turns
// into compares of many bytes at once.
long countLines(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  long lines = 0;
  while (n > 0) {
    const std::size_t run = n < 255 ? n : 255;
    unsigned char count = 0;
    for (std::size_t i = 0; i < run; ++i) count = static_cast<unsigned char>(count + (p[i] == '\n'));
    lines += count;
    p += run;
    n -= run;
  }
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  return lines;
}

}  // namespace

void PieceResult::clear() {
  output.clear();
  deferred.clear();
  registry.clearRegistry();
  sectionEnded = false;
  inputLines = 0;
  unterminated = false;
  unterminatedLine = 0;
}

void convertPiece(std::string_view bytes, const PieceStart& start, PieceResult& result) {
  result.clear();
  // Room for what a piece grows to, so that its output is not moved as it grows.
  result.output.reserve(bytes.size() + bytes.size() / 4 + 4096);
  StringSource source(bytes);
  StatementReader reader(source);
  StringWriter writer(result.output);
  PieceRecorder recorder(result);
  // A listener hears the piece through an observer, which passes the open
  // pins on to the recorder; without one the recorder hears the sink.
  ConversionObserver observer(writer, reader, result.listener.get(), &recorder);
  OutputSink out(observer.writer());
  recorder.watch(out);
  out.setObserver(&recorder);
  observer.observe(out);
  out.setCrLf(start.crLf);

  ConversionState state;
  state.libraryMode = start.libraryMode;
  state.inSubcircuit = start.inSubcircuit;
  state.earlierCallsUnknown = !start.first;

  StatementIterator statements(reader, start.first);
  const ConversionOutcome outcome = convertStatements(statements, state, out, &observer);
  out.flush();

  // An .END clears what an earlier piece may have registered; the first
  // .END of the piece is also where it stops needing the pieces before.
  result.sectionEnded = !state.earlierCallsUnknown && !start.first;
  result.registry = std::move(state.registry);
  result.unterminated = outcome.unterminated;
  result.unterminatedLine = outcome.unterminatedLine;
  result.inputLines = countLines(bytes);
}

}  // namespace railfix
