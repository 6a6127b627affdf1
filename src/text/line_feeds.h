#pragma once
// The line feeds in a run of bytes, counted sixteen bytes at a time: the
// line counts of the output (line_counting_writer.h) look at every byte
// written, and a loop of one byte at a time is what the WebAssembly build
// made of std::count.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace railfix {

inline std::size_t countLineFeeds(const char* p, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__GNUC__)  // GCC and Clang: the compiler's vector extensions
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  while (n - i >= 16) {
    // A comparison gives 0xFF, which is -1, in each byte that holds a line
    // feed: subtracting it counts one in that byte's lane. 255 groups at
    // most, so that no lane overflows.
    Bytes16 lanes = {};
    const std::size_t groups = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
    for (std::size_t g = 0; g < groups; ++g, i += 16) {
      Bytes16 bytes;
      std::memcpy(&bytes, p + i, 16);
      lanes -= reinterpret_cast<Bytes16>(bytes == static_cast<unsigned char>('\n'));
    }
    // The sixteen lane counts summed: neighbouring bytes added into 16-bit
    // fields (at most 510 each), whose four per word the multiplication
    // adds into its top 16 bits (at most 2040).
    std::uint64_t half[2];
    std::memcpy(half, &lanes, 16);
    for (const std::uint64_t word : half) {
      const std::uint64_t pairs = (word & 0x00FF00FF00FF00FFu) + ((word >> 8) & 0x00FF00FF00FF00FFu);
      count += static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
    }
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

}  // namespace railfix
