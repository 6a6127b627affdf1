#pragma once
// The byte scans the statement reader runs over its block: where a line
// ends, and, for 64 bytes at a time, where a statement may end. They are the
// reader's hot loops, so each is written for the machine (the comments say
// how), in plain C++: eight-byte words handled as a whole (SWAR), and loops
// the compiler turns into vector instructions.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/char_class.h"
#include "reader/class_masks.h"

namespace railfix {

inline constexpr std::uint64_t kLowBytes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of every byte of word that is a line feed, and no other bit.
// XOR turns line feeds into zero bytes; adding 0x7F to a byte's low seven
// bits carries into its high bit unless they are all zero, which with the
// byte's own high bit marks every nonzero byte, without a carry from one
// byte into the next.
inline std::uint64_t lineFeedBytes(std::uint64_t word) {
  const std::uint64_t x = word ^ (kLowBytes * '\n');
  return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// The offset of the first line feed in p[from, to), or to. Eight bytes at a
// time, one branch per word, and no library call: the lines it is asked for
// are mostly 20 to 80 bytes, for which a call to memchr costs as much as the
// search. Reads up to 7 bytes past to.
inline std::size_t findLineFeed(const char* p, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (const std::uint64_t hits = lineFeedBytes(word)) {
      const int bit =
          std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
      const std::size_t at = i + static_cast<std::size_t>(bit / 8);
      return at < to ? at : to;
    }
  }
  return to;
}

// Whether a line whose first byte is c starts a statement, decided on that
// byte alone: c is no Blank character, no "+" and no carriage return (which
// may be all there is before the line feed). Every other line needs a look
// past its first byte.
constexpr std::array<bool, 256> initStatementStarts() {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) table[c] = kCharClasses[c] != CharClass::Blank;
  table['+'] = false;
  table['\r'] = false;
  return table;
}
inline constexpr std::array<bool, 256> kStatementStarts = initStatementStarts();

// Packs 64 flags of 0 or 1 into the bits of a word, flag i into bit i.
// Multiplying eight flag bytes by 0x0102040810204080 adds the flag of byte j
// into bit 56 + j, and no two partial products meet in one bit: eight flags
// for a multiplication and two shifts.
inline std::uint64_t packFlags(const unsigned char* flags) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t word;
      std::memcpy(&word, flags + 8 * k, 8);
      bits |= ((word * 0x0102040810204080u) >> 56) << (8 * k);
    } else {
      for (int j = 0; j < 8; ++j) bits |= std::uint64_t{flags[8 * k + j]} << (8 * k + j);
    }
  }
  return bits;
}

// What the reader keeps of a group of 64 bytes: its stops and its line
// feeds, one bit for each byte (bit 0 for the first).
//
// A stop is a line feed before a line that starts with anything but "+" or a
// line feed, or a carriage return before a line feed. A scan for the end of
// a statement needs to look at the stops only: continuation lines and bare
// blank lines belong to the statement as they stand. The first stop ends a
// plain statement when it is a line feed and the next line starts with a
// statement's first character (kStatementStarts); any other stop (a line
// that starts with a blank or a carriage return, a CR LF end) calls for the
// reader's long way.
struct GroupScan {
  std::uint64_t stops;
  std::uint64_t lineFeeds;
};

// The bits set in x, in plain C++: the baseline x86-64 has no instruction
// for it, and std::popcount there is a library call. Each step adds
// neighbouring fields of twice the width, and the multiplication sums the
// eight byte counts into the top byte.
inline unsigned countBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((x * kLowBytes) >> 56);
}

// Scans the 64 bytes at text, and reads text[64] too. With the compiler's
// vector extensions sixteen bytes at a time, each compared with the byte
// after it (a second load one byte further on) and the results gathered
// into bits as the class masks gather theirs (class_masks.h); otherwise a
// loop the compiler turns into vector compares, whose flags are then
// packed. Scanning a block this way costs a few instructions for every 64
// bytes, where a search for each line's end costs a mispredicted branch for
// nearly every line.
inline GroupScan scanGroup(const char* text) {
#if RAILFIX_VECTOR_CLASSES
  using namespace vector_classes;
  std::uint64_t lineFeeds = 0, stops = 0;
  for (unsigned k = 0; k < 4; ++k) {
    Bytes16 c, next;
    std::memcpy(&c, text + 16 * k, 16);
    std::memcpy(&next, text + 16 * k + 1, 16);
    const Bytes16 lineFeed = equal(c, '\n');
    const Bytes16 nextContinues = equal(next, '+') | equal(next, '\n');
    const Bytes16 stop = (lineFeed & ~nextContinues) | (equal(c, '\r') & equal(next, '\n'));
    lineFeeds |= std::uint64_t{bitsOf(lineFeed)} << (16 * k);
    stops |= std::uint64_t{bitsOf(stop)} << (16 * k);
  }
  return {stops, lineFeeds};
#else
  const auto* q = reinterpret_cast<const unsigned char*>(text);
  unsigned char stop[64];
  unsigned char lineFeed[64];
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = q[i];
    const unsigned char next = q[i + 1];
    lineFeed[i] = c == '\n';
    stop[i] = (lineFeed[i] & (next != '+') & (next != '\n')) | ((c == '\r') & (next == '\n'));
  }
  return {packFlags(stop), packFlags(lineFeed)};
#endif
}

// The 64 bits of a mask spread over words of 64 (masks[g] for bytes 64g to
// 64g + 63) from bit offset on, the later word's bits above the earlier's.
// Reads masks[offset / 64 + 1].
inline std::uint64_t maskWindow(const std::vector<std::uint64_t>& masks, std::size_t offset) {
  const std::size_t group = offset / 64;
  const unsigned shift = offset % 64;
  // Two shifts for the later word, so that a shift of 0 never becomes 64.
  return (masks[group] >> shift) | ((masks[group + 1] << 1) << (63 - shift));
}

}  // namespace railfix
