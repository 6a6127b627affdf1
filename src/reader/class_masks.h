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
  // What lies between two tokens: the Blank characters and every
  // continuation mark, a "+" right after a line feed.
  std::uint64_t gap;
};

// The gap mask from the blank mask and those of the line feeds and the "+"
// characters; lineFeedBefore says whether the byte before the 64 is a line
// feed, which makes a "+" at the first of them a continuation mark.
inline std::uint64_t gapMask(std::uint64_t blank, std::uint64_t lineFeeds, std::uint64_t pluses,
                             bool lineFeedBefore) {
  return blank | (pluses & ((lineFeeds << 1) | std::uint64_t{lineFeedBefore}));
}

// The masks of the 64 bytes at p, one byte at a time from the class table.
inline ClassMasks classifyBytes(const char* p, bool lineFeedBefore) {
  std::uint64_t word = 0, blank = 0, lineFeeds = 0, pluses = 0;
  for (unsigned i = 0; i < 64; ++i) {
    const CharClass cls = classOf(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (cls == CharClass::Word) word |= bit;
    if (cls == CharClass::Blank) blank |= bit;
    if (p[i] == '\n') lineFeeds |= bit;
    if (p[i] == '+') pluses |= bit;
  }
  return {word, blank, gapMask(blank, lineFeeds, pluses, lineFeedBefore)};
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

// The classes of char_class.h as ranges of byte values, for the bytes c of
// a vector whose signed form is S: setting bit 0x20 makes every capital
// letter small (and no byte outside the letters a letter); "-", ".", "/"
// and the digits are one range, as are "$" and "%", tab and line feed, "("
// and ")". Macros, as they serve vectors of 16 and of 32 bytes: a function
// that took or gave a 32-byte vector would change the calling convention
// of the code built without AVX.
//
// A range [low, low + count), count < 128, is one addition and one signed
// compare: adding 0x80 - low takes it to [0x80, 0x80 + count), which read
// as signed bytes is [-128, count - 128). x86 has only signed compares of
// bytes (SSE2 none unsigned).
#define RAILFIX_BYTES_IN(S, c, low, count)                               \
  (reinterpret_cast<S>((c) + static_cast<unsigned char>(0x80 - (low))) < \
   static_cast<signed char>((count)-128))
#define RAILFIX_BYTES_EQUAL(S, c, value) reinterpret_cast<S>((c) == static_cast<unsigned char>(value))
#define RAILFIX_WORD_BYTES(S, c)                                                                       \
  (RAILFIX_BYTES_IN(S, (c) | 0x20, 'a', 26) | RAILFIX_BYTES_IN(S, c, '-', 13) |                        \
   RAILFIX_BYTES_IN(S, c, '$', 2) | RAILFIX_BYTES_EQUAL(S, c, '\'') | RAILFIX_BYTES_EQUAL(S, c, '+') | \
   RAILFIX_BYTES_EQUAL(S, c, '_'))
#define RAILFIX_BLANK_BYTES(S, c)                                                                      \
  (RAILFIX_BYTES_IN(S, c, '\t', 2) | RAILFIX_BYTES_IN(S, c, '(', 2) | RAILFIX_BYTES_EQUAL(S, c, ' ') | \
   RAILFIX_BYTES_EQUAL(S, c, ','))

inline Bytes16 equal(Bytes16 c, unsigned char value) { return reinterpret_cast<Bytes16>(c == value); }

}  // namespace vector_classes

// The masks of the 16-byte groups at p that hold the bytes up to p[last]
// (last < 64); the bits of the groups after them are zero.
inline ClassMasks classifyBlock16(const char* p, std::size_t last, bool lineFeedBefore) {
  using namespace vector_classes;
  std::uint64_t word = 0, blank = 0, lineFeeds = 0, pluses = 0;
  for (unsigned k = 0; k <= last / 16; ++k) {
    Bytes16 c;
    std::memcpy(&c, p + 16 * k, 16);
    word |= std::uint64_t{bitsOf(reinterpret_cast<Bytes16>(RAILFIX_WORD_BYTES(SignedChars16, c)))}
            << (16 * k);
    blank |= std::uint64_t{bitsOf(reinterpret_cast<Bytes16>(RAILFIX_BLANK_BYTES(SignedChars16, c)))}
             << (16 * k);
    lineFeeds |= std::uint64_t{bitsOf(equal(c, '\n'))} << (16 * k);
    pluses |= std::uint64_t{bitsOf(equal(c, '+'))} << (16 * k);
  }
  return {word, blank, gapMask(blank, lineFeeds, pluses, lineFeedBefore)};
}

#if defined(__x86_64__) || defined(__i386__)
#define RAILFIX_AVX2_CLASSES 1

namespace vector_classes {
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef char Chars32 __attribute__((vector_size(32)));
typedef signed char SignedChars32 __attribute__((vector_size(32)));
}  // namespace vector_classes

// The same masks 32 bytes at a time, for the processors that have AVX2
// (asked at run time): half the instructions, and no copies of registers
// (its instructions do not overwrite an operand). The classification is
// what the tokenizer spends most on.
[[gnu::target("avx2")]] inline ClassMasks classifyBlockAvx2(const char* p, std::size_t last,
                                                            bool lineFeedBefore) {
  using namespace vector_classes;
  std::uint64_t word = 0, blank = 0, lineFeeds = 0, pluses = 0;
  for (unsigned k = 0; k <= last / 32; ++k) {
    Bytes32 c;
    std::memcpy(&c, p + 32 * k, 32);
    const auto wordBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(RAILFIX_WORD_BYTES(SignedChars32, c))));
    const auto blankBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(RAILFIX_BLANK_BYTES(SignedChars32, c))));
    const auto lineFeedBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(c == static_cast<unsigned char>('\n'))));
    const auto plusBits = static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(c == static_cast<unsigned char>('+'))));
    word |= std::uint64_t{wordBits} << (32 * k);
    blank |= std::uint64_t{blankBits} << (32 * k);
    lineFeeds |= std::uint64_t{lineFeedBits} << (32 * k);
    pluses |= std::uint64_t{plusBits} << (32 * k);
  }
  return {word, blank, gapMask(blank, lineFeeds, pluses, lineFeedBefore)};
}
#else
#define RAILFIX_AVX2_CLASSES 0
#endif

// The masks of the bytes up to p[last] at least (last < 64): bits further
// on may be zero.
inline ClassMasks classifyBlock(const char* p, std::size_t last, bool lineFeedBefore) {
#if RAILFIX_AVX2_CLASSES
  if (__builtin_cpu_supports("avx2")) return classifyBlockAvx2(p, last, lineFeedBefore);
#endif
  return classifyBlock16(p, last, lineFeedBefore);
}

#else
#define RAILFIX_VECTOR_CLASSES 0

inline ClassMasks classifyBlock(const char* p, std::size_t, bool lineFeedBefore) {
  return classifyBytes(p, lineFeedBefore);
}

#endif

}  // namespace railfix
