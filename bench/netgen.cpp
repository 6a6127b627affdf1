// Writes one benchmark netlist to standard output:
//   railfix_netgen mixed|copy|stimulus MEGABYTES
// A megabyte here is 1,000,000 bytes; the netlist is that size to within one
// statement, plus its closing ".END".

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "netlist_generator.h"

namespace {

// Returns true once every byte is out. A short write advances data and shrinks left, so the next
// pass sends only the rest. On failure errno is still that of write, which main prints.
bool writeAll(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using railfix::bench::NetlistKind;
  if (argc != 3) {
    std::fprintf(stderr, "usage: railfix_netgen mixed|copy|stimulus MEGABYTES\n");
    return 2;
  }
  const std::string_view kindName = argv[1];
  NetlistKind kind;
  if (kindName == "mixed") {
    kind = NetlistKind::Mixed;
  } else if (kindName == "copy") {
    kind = NetlistKind::CopyOnly;
  } else if (kindName == "stimulus") {
    kind = NetlistKind::Stimulus;
  } else {
    std::fprintf(stderr, "railfix_netgen: unknown netlist kind %s\n", argv[1]);
    return 2;
  }
  char* end = nullptr;
  const double megabytes = std::strtod(argv[2], &end);
  // An argument with no number leaves end at its start, and "10MB" leaves it at the M; both are
  // refused. Fractions pass: 0.5 gives 500000 bytes.
  if (end == argv[2] || *end != '\0' || megabytes <= 0) {
    std::fprintf(stderr, "railfix_netgen: not a size in megabytes: %s\n", argv[2]);
    return 2;
  }
  const auto total = static_cast<std::size_t>(megabytes * 1e6);

  constexpr std::size_t kChunk = 1 << 20;
  // One generator serves all chunks, since the title, the serial numbers and an open subcircuit
  // carry over from one to the next.
  railfix::bench::NetlistGenerator generator(kind);
  std::string chunk;
  chunk.reserve(kChunk + 4096);
  std::size_t written = 0;
  while (written < total) {
    chunk.clear();
    // The loop condition keeps this subtraction from wrapping. For 1.5 megabytes the first pass
    // asks for 1048576 bytes, the second for at most 451424.
    const std::size_t want = total - written < kChunk ? total - written : kChunk;
    generator.appendUntil(chunk, want);
    // Counts the real size, overshoot included, so overshoots do not add up over the chunks.
    written += chunk.size();
    // Runs in the last pass only, before the write, so the closing lines leave with the final
    // chunk.
    if (written >= total) generator.finish(chunk);
    if (!writeAll(chunk)) {
      std::fprintf(stderr, "railfix_netgen: write failed: %s\n", std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
