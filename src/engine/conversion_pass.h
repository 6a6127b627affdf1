#pragma once
// One pass of the conversion loop over a stream of statements, set up in
// one place for every pass the engine makes: the single pass over a whole
// netlist, each piece of a netlist converted in pieces, and the rest of a
// netlist after its pieces. A pass is a reader over the source, the
// observer that tells the listener, the sink to the writer, and the loop in
// the conversion state the caller gives it. Needs no threads: a build of the
// conversion alone (railfix_core) converts with the single pass.

#include <cstddef>
#include <optional>

#include "convert/conversion_state.h"
#include "engine/conversion_observer.h"
#include "engine/conversion_settings.h"
#include "reader/byte_source.h"
#include "reader/statement_reader.h"
#include "text/output_sink.h"

namespace railfix {

// Where a pass starts in its netlist.
struct PassStart {
  // At the netlist's start, where its first statement is the title; else at
  // a statement start that is no title (a cut between pieces).
  bool atNetlistStart = true;
  // The output's line ends: CR LF when true; none given, as the source's
  // first line ends.
  std::optional<bool> crLf;
};

class ConversionPass {
 public:
  // listener: hears of every statement, marker and warning, with places
  // counted from the pass's start; null: nobody listens. openPins: told of
  // the power pins the sink leaves open (a piece's recorder), if anyone.
  ConversionPass(ByteSource& source, ByteWriter& writer, ConversionListener* listener,
                 OutputObserver* openPins = nullptr, std::size_t outputBuffer = kDefaultOutputBuffer);
  ConversionPass(const ConversionPass&) = delete;
  ConversionPass& operator=(const ConversionPass&) = delete;

  // Converts every statement of the source into the writer, in state,
  // flushed; the read and write errors are the reader's and the sink's.
  StreamResult run(ConversionState& state, const PassStart& start);

  // The sink the pass writes to: what it holds is on its way to the writer.
  const OutputSink& sink() const { return sink_; }

  static constexpr std::size_t kDefaultOutputBuffer = 1 << 16;

 private:
  StatementReader reader_;
  ConversionObserver observer_;
  OutputSink sink_;
};

// The single pass: everything source delivers converted into writer on the
// calling thread, flushed.
StreamResult convertInOnePass(ByteSource& source, ByteWriter& writer, bool libraryMode,
                              ConversionListener* listener);

}  // namespace railfix
