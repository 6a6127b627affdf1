// libFuzzer harness: converts one netlist held in memory, as a circuit file
// and as a library, the way the quiet mode does. Besides the sanitizers'
// checks it holds the conversion to three properties that every input must
// keep, and aborts (a finding) when one is broken:
//  - the bytes written do not depend on how the input is cut into blocks
//    when it is read, nor on the size of the output buffer;
//  - a file with CR LF line ends converts to the LF conversion with every
//    line feed written as CR LF;
//  - a run stopped by an unclosed quote, brace or bar ends its output with
//    the message that says so;
//  - the input cut into pieces of a size taken from the input (down to one
//    byte, so every statement a piece of its own) and converted on worker
//    threads gives the bytes of the single pass and ends the same way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "engine/conversion_engine.h"
#include "engine/conversion_loop.h"
#include "engine/worker_pool.h"
#include "reader/byte_source.h"
#include "reader/statement_reader.h"
#include "text/output_sink.h"

namespace {

struct Conversion {
  std::string output;
  bool unterminated = false;
};

Conversion convert(std::string_view input, bool libraryMode, std::size_t blockSize, std::size_t sinkCapacity) {
  railfix::StringSource source(input);
  railfix::StatementReader reader(source, blockSize);
  Conversion result;
  railfix::StringWriter writer(result.output);
  railfix::OutputSink out(writer, sinkCapacity);
  railfix::ConversionState state;
  state.libraryMode = libraryMode;
  result.unterminated = railfix::convertNetlist(reader, state, out).unterminated;
  out.flush();
  return result;
}

std::string withCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct EngineRun {
  std::string output;
  railfix::StreamResult result;
};

EngineRun convertWithEngine(std::string_view input, bool libraryMode, unsigned jobs, std::size_t pieceSize,
                            railfix::WorkerPool* pool) {
  railfix::StringSource source(input);
  EngineRun run;
  railfix::StringWriter writer(run.output);
  railfix::ConversionSettings settings;
  settings.libraryMode = libraryMode;
  settings.jobs = jobs;
  settings.pieceSize = pieceSize;
  settings.parallelAbove = 0;
  run.result = railfix::convertBytes(source, writer, settings, nullptr, pool);
  return run;
}

bool sameEnd(const railfix::StreamResult& a, const railfix::StreamResult& b) {
  return a.outcome.unterminated == b.outcome.unterminated &&
         a.outcome.unterminatedLine == b.outcome.unterminatedLine && a.readError == b.readError &&
         a.writeError == b.writeError;
}

void fail(const char* what) {
  std::fprintf(stderr, "convert_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool hasLineFeed = input.find('\n') != std::string_view::npos;
  const bool hasCarriageReturn = input.find('\r') != std::string_view::npos;

  // Shared by every input, as one run's pieces share it.
  static railfix::WorkerPool pool(3);
  // A piece size from the input, so that the fuzzer moves the cuts.
  std::size_t hash = 1469598103u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  const std::size_t pieceSize = 1 + hash % 97;

  for (const bool libraryMode : {false, true}) {
    const Conversion plain = convert(input, libraryMode, 1 << 16, 1 << 16);

    const EngineRun serial = convertWithEngine(input, libraryMode, 1, 0, nullptr);
    if (serial.output != plain.output) fail("the engine's single pass differs from the conversion loop");
    for (const std::size_t size : {std::size_t{1}, pieceSize}) {
      const EngineRun pieces = convertWithEngine(input, libraryMode, 3, size, &pool);
      if (pieces.output != serial.output) fail("the conversion in pieces differs from the single pass");
      if (!sameEnd(pieces.result, serial.result)) fail("the conversion in pieces ends differently");
    }

    // Tiny blocks put every line end and every statement across a block
    // boundary; a tiny output buffer sends most pieces straight through.
    if (convert(input, libraryMode, 3, 5).output != plain.output) fail("output depends on the block sizes");

    // The message ends in CR LF when the file's first line does.
    const std::string_view message = "End of expression or string not found...aborting.";
    const bool endsWithAbort = endsWith(plain.output, std::string(message) + "\n") ||
                               endsWith(plain.output, std::string(message) + "\r\n");
    if (plain.unterminated && !endsWithAbort) fail("unclosed expression without its message at the end");

    if (hasLineFeed && !hasCarriageReturn) {
      const Conversion crLf = convert(withCrLf(input), libraryMode, 1 << 16, 1 << 16);
      if (crLf.output != withCrLf(plain.output) || crLf.unterminated != plain.unterminated) {
        fail("a CR LF file converts differently from its LF form");
      }
    }
  }
  return 0;
}
