#include "engine/conversion_pass.h"

#include "convert/conversion_state.h"
#include "engine/conversion_observer.h"
#include "reader/statement_reader.h"

namespace railfix {

namespace {

// The output buffer of the single pass. Handing the kernel 1 MB at a time
// in place of 64 KB takes a sixth off the serial run of a netlist that is
// mostly copied when the output is a file (the write path's cost is per
// call as much as per byte); the pieces of the parallel path keep the
// sink's default, which suits their many small buffers.
constexpr std::size_t kSerialOutputBuffer = 1 << 20;

}  // namespace

StreamResult convertInOnePass(ByteSource& source, ByteWriter& writer, bool libraryMode,
                              ConversionListener* listener) {
  StatementReader reader(source);
  ConversionObserver observer(writer, reader, listener);
  OutputSink out(observer.writer(), kSerialOutputBuffer);
  observer.observe(out);
  ConversionState state;
  state.libraryMode = libraryMode;

  StreamResult result;
  result.outcome = convertNetlist(reader, state, out, &observer);
  out.flush();
  if (out.failed()) result.writeError = out.error();
  if (reader.readFailed()) result.readError = reader.readError();
  return result;
}

}  // namespace railfix
