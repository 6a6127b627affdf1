#include "engine/piece_conversion.h"

#include "convert/conversion_state.h"
#include "engine/conversion_pass.h"
#include "reader/byte_source.h"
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
  outOfMemory = false;
}

void convertPiece(std::string_view bytes, const PieceStart& start, PieceResult& result) {
  result.clear();
  // Room for what a piece grows to, so that its output is not moved as it grows.
  result.output.reserve(bytes.size() + bytes.size() / 4 + 4096);
  StringSource source(bytes);
  StringWriter writer(result.output);
  PieceRecorder recorder(result);
  ConversionPass pass(source, writer, result.listener.get(), &recorder);
  recorder.watch(pass.sink());

  ConversionState state;
  state.libraryMode = start.libraryMode;
  state.inSubcircuit = start.inSubcircuit;
  state.earlierCallsUnknown = !start.first;
  const ConversionOutcome outcome = pass.run(state, PassStart{start.first, start.crLf}).outcome;

  // Every piece but the first starts with earlierCallsUnknown set, and only
  // an .END clears it (convertEnd, which empties the registry as well): such
  // a piece that ends with it clear holds an .END, and its registry holds
  // the calls after its last one, which replace what the writer carries.
  result.sectionEnded = !state.earlierCallsUnknown && !start.first;
  result.registry = std::move(state.registry);
  result.unterminated = outcome.unterminated;
  result.unterminatedLine = outcome.unterminatedLine;
  result.inputLines = countLines(bytes);
}

}  // namespace railfix
