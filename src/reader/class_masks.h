#pragma once
// The character classes of 64 bytes at once, as bit masks: bit i of each
// mask stands for byte i. The tokenizer classifies a statement block by
// block, once, and then finds where a word or a run of blanks ends with a
// count of trailing zeros, where a loop over the bytes would test each one
// and mispredict the branch that ends nearly every word (a word's length
// cannot be guessed).
//
// Two ways to the same masks: with the compiler's vector extensions (GCC
// and Clang, on every target railfix is built for: x86-64 with SSE2, the
// MinGW build, WebAssembly with SIMD), and one byte at a time from the
// class table, for any other compiler and as the reference the tests hold
// the vectors to.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reader/char_class.h"

namespace railfix {

struct ClassMasks {
  std::uint64_t word;   // Word characters
  std::uint64_t blank;  // Blank characters
};

// The masks of the 64 bytes at p, one byte at a time from the class table.
inline ClassMasks classifyBytes(const char* p) {
  std::uint64_t word = 0, blank = 0;
  for (unsigned i = 0; i < 64; ++i) {
    const CharClass cls = classOf(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (cls == CharClass::Word) word |= bit;
    if (cls == CharClass::Blank) blank |= bit;
  }
  return {word, blank};
}

#if defined(__GNUC__)  // GCC and Clang, whatever the target
#define RAILFIX_VECTOR_CLASSES 1

namespace vector_classes {

// Sixteen bytes as one value. An operation on it acts on every byte at once
// (a scalar operand stands for sixteen copies of itself), and a comparison
// gives 0xFF in every byte where it holds and 0 elsewhere.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef char Chars16 __attribute__((vector_size(16)));
typedef signed char SignedChars16 __attribute__((vector_size(16)));

// A comparison's result, 0 or 0xFF in each byte, packed to 16 bits (bit i
// for byte i): on x86 and WebAssembly one instruction that gathers the high
// bit of every byte; elsewhere each half multiplied by a constant that moves
// its eight 0-or-1 bytes into one byte without a carry between them (byte j
// lands in bit 56 + j).
inline unsigned bitsOf(Bytes16 flags) {
#if defined(__SSE2__)
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(flags)));
#elif defined(__wasm_simd128__)
  return static_cast<unsigned>(__builtin_wasm_bitmask_i8x16(reinterpret_cast<SignedChars16>(flags)));
#else
  const Bytes16 ones = flags & 1;
  unsigned bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t half[2];
    std::memcpy(half, &ones, 16);
    for (int k = 0; k < 2; ++k)
      bits |= static_cast<unsigned>((half[k] * 0x0102040810204080u) >> 56) << (8 * k);
  } else {
    for (int i = 0; i < 16; ++i) bits |= static_cast<unsigned>(ones[i]) << i;
  }
  return bits;
#endif
}

// Whether each byte lies in [low, low + count), count < 128. Adding
// 0x80 - low takes the range to [0x80, 0x80 + count), which read as signed
// bytes is [-128, count - 128): one addition and one signed compare, the
// compare x86 has (SSE2 has no unsigned one).
inline Bytes16 inRange(Bytes16 c, unsigned char low, unsigned char count) {
  const SignedChars16 shifted = reinterpret_cast<SignedChars16>(c + static_cast<unsigned char>(0x80 - low));
  return reinterpret_cast<Bytes16>(shifted < static_cast<signed char>(count - 128));
}
inline Bytes16 equal(Bytes16 c, unsigned char value) { return reinterpret_cast<Bytes16>(c == value); }

struct Masks16 {
  unsigned word, blank;
};

// The classes of char_class.h as ranges of byte values: setting bit 0x20
// makes every capital letter small (and no byte outside the letters a
// letter); "-", ".", "/" and the digits are one range, as are "$" and "%",
// tab and line feed, "(" and ")".
inline Masks16 classify16(const char* p) {
  Bytes16 c;
  std::memcpy(&c, p, 16);
  const Bytes16 word = inRange(c | 0x20, 'a', 26) | inRange(c, '-', 13) | inRange(c, '$', 2) |
                       equal(c, '\'') | equal(c, '+') | equal(c, '_');
  const Bytes16 blank = inRange(c, '\t', 2) | inRange(c, '(', 2) | equal(c, ' ') | equal(c, ',');
  return {bitsOf(word), bitsOf(blank)};
}

}  // namespace vector_classes

// The masks of the 16-byte groups at p that hold the bytes up to p[last]
// (last < 64); the bits of the groups after them are zero.
inline ClassMasks classifyBlock(const char* p, std::size_t last) {
  std::uint64_t word = 0, blank = 0;
  for (unsigned k = 0; k <= last / 16; ++k) {
    const vector_classes::Masks16 m = vector_classes::classify16(p + 16 * k);
    word |= std::uint64_t{m.word} << (16 * k);
    blank |= std::uint64_t{m.blank} << (16 * k);
  }
  return {word, blank};
}

#else
#define RAILFIX_VECTOR_CLASSES 0

inline ClassMasks classifyBlock(const char* p, std::size_t) { return classifyBytes(p); }

#endif

}  // namespace railfix
