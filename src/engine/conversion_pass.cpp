#include "engine/conversion_pass.h"

#include "engine/conversion_loop.h"
#include "engine/statement_iterator.h"

namespace railfix {

namespace {

// The output buffer of the single pass. Handing the kernel 1 MB at a time
// in place of 64 KB takes a sixth off the serial run of a netlist that is
// mostly copied when the output is a file (the write path's cost is per
// call as much as per byte); the pieces of the parallel path keep the
// sink's default, which suits their many small buffers.
constexpr std::size_t kSerialOutputBuffer = 1 << 20;

}  // namespace

ConversionPass::ConversionPass(ByteSource& source, ByteWriter& writer, ConversionListener* listener,
                               OutputObserver* openPins, std::size_t outputBuffer)
    : reader_(source),
      observer_(writer, reader_, listener, openPins),
      sink_(observer_.writer(), outputBuffer) {
  // With a listener the observer hears the sink and passes the open pins on.
  if (openPins != nullptr) sink_.setObserver(openPins);
  observer_.observe(sink_);
}

StreamResult ConversionPass::run(ConversionState& state, const PassStart& start) {
  StatementIterator statements(reader_, start.atNetlistStart);
  sink_.setCrLf(start.crLf.value_or(reader_.firstLineEndsInCrLf()));
  StreamResult result;
  result.outcome = convertStatements(statements, state, sink_, &observer_);
  sink_.flush();
  if (sink_.failed()) result.writeError = sink_.error();
  if (reader_.readFailed()) result.readError = reader_.readError();
  return result;
}

StreamResult convertInOnePass(ByteSource& source, ByteWriter& writer, bool libraryMode,
                              ConversionListener* listener) {
  ConversionPass pass(source, writer, listener, nullptr, kSerialOutputBuffer);
  ConversionState state;
  state.libraryMode = libraryMode;
  return pass.run(state, PassStart{});
}

}  // namespace railfix
