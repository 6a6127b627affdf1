// libFuzzer harness: converts one netlist held in memory, as a circuit file
// and as a library, the way the quiet mode does. Besides the sanitizers'
// checks it holds the conversion to three properties that every input must
// keep, and aborts (a finding) when one is broken:
//  - the bytes written do not depend on how the input is cut into blocks
//    when it is read, nor on the size of the output buffer;
//  - a file with CR LF line ends converts to the LF conversion with every
//    line feed written as CR LF;
//  - a run stopped by an unclosed quote, brace or bar ends its output with
//    the message that says so.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "driver/conversion_loop.h"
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

void fail(const char* what) {
  std::fprintf(stderr, "convert_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool hasLineFeed = input.find('\n') != std::string_view::npos;
  const bool hasCarriageReturn = input.find('\r') != std::string_view::npos;

  for (const bool libraryMode : {false, true}) {
    const Conversion plain = convert(input, libraryMode, 1 << 16, 1 << 16);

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
