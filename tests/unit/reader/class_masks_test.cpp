#include "reader/class_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/statement_buffer.h"

namespace railfix {
namespace {

// Every byte value at every place of a block, and random blocks of the bytes
// the classes tell apart: the vectors give the table's masks.
TEST(ClassMasks, TheVectorsGiveTheMasksOfTheClassTable) {
  std::vector<std::string> blocks;
  for (int c = 0; c < 256; ++c) {
    for (int at = 0; at < 64; at += 7) {
      std::string block(64, 'x');
      block[static_cast<std::size_t>(at)] = static_cast<char>(c);
      blocks.push_back(block);
    }
  }
  const std::string alphabet = std::string("\n\r+ \t(,)*x.$%'_-/09AZaz@[`{;\"|\0\x80\xff", 33);
  std::mt19937 random(29);
  for (int n = 0; n < 2000; ++n) {
    std::string block(64, 'x');
    for (char& c : block) c = alphabet[random() % alphabet.size()];
    blocks.push_back(block);
  }
  using Classify = ClassMasks (*)(const char*, std::size_t, bool);
  std::vector<Classify> ways = {classifyBlock};
#if RAILFIX_VECTOR_CLASSES
  ways.push_back(classifyBlock16);
#endif
#if RAILFIX_AVX2_CLASSES
  if (__builtin_cpu_supports("avx2")) ways.push_back(classifyBlockAvx2);
#endif
  for (const Classify classify : ways) {
    for (const std::string& block : blocks) {
      for (const bool lineFeedBefore : {false, true}) {
        const ClassMasks expected = classifyBytes(block.data(), lineFeedBefore);
        for (std::size_t last : {63u, 15u, 40u, 0u}) {
          const ClassMasks masks = classify(block.data(), last, lineFeedBefore);
          // The bits up to last are the table's; further on a bit may be
          // left zero, but none is set that the table does not set.
          const std::uint64_t kept = last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
          EXPECT_EQ(masks.word & kept, expected.word & kept) << block;
          EXPECT_EQ(masks.blank & kept, expected.blank & kept) << block;
          EXPECT_EQ(masks.gap & kept, expected.gap & kept) << block;
          EXPECT_EQ(masks.word & ~expected.word, 0u) << block;
          EXPECT_EQ(masks.blank & ~expected.blank, 0u) << block;
          EXPECT_EQ(masks.gap & ~expected.gap, 0u) << block;
        }
      }
    }
  }
}

// The gap mask holds the blanks and each "+" right after a line feed, the
// one at the first byte only when the byte before the block is one.
TEST(ClassMasks, TheGapHoldsTheBlanksAndTheContinuationMarks) {
  std::string block(64, 'x');
  block.replace(0, 6, "+ \n+++");
  block.replace(62, 2, "\n+");
  // The blanks at 1, 2 and 62; the marks at 3 and 63, and at 0 with a line
  // feed before; the "+" at 4 and 5 follow a "+" and are no marks.
  const std::uint64_t blanks = (1u << 1) | (1u << 2) | (std::uint64_t{1} << 62);
  const std::uint64_t marks = (1u << 3) | (std::uint64_t{1} << 63);
  EXPECT_EQ(classifyBytes(block.data(), false).gap, blanks | marks) << "no line feed before";
  EXPECT_EQ(classifyBytes(block.data(), true).gap, blanks | marks | 1u) << "a line feed before";
}

// The tokenizer's rules byte by byte, to hold the masks' walk to: blanks
// skipped, a word, a Punct character, or the rare tokens' own ends.
std::vector<std::string> tokensByteByByte(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  const char* p = text.c_str();
  while (i < n) {
    while (isBlank(p[i])) ++i;
    const std::size_t start = i;
    const CharClass open = classOf(p[i]);
    if (i >= n) break;
    if (open == CharClass::Word) {
      while (classOf(p[i]) == CharClass::Word) ++i;
    } else if (open == CharClass::Punct) {
      ++i;
    } else if (open == CharClass::Comment) {
      while (i < n && p[i] != '\n') ++i;
    } else {
      ++i;
      while (i < n && classOf(p[i]) != open) ++i;
      if (i == n) {
        tokens.push_back("<unterminated>");
        return tokens;
      }
      ++i;
    }
    tokens.emplace_back(p + start, i - start);
    while (isBlank(p[i])) i += (p[i] == '\n' && p[i + 1] == '+') ? 2 : 1;
  }
  return tokens;
}

std::vector<std::string> tokensOf(const std::string& text) {
  StatementBuffer in(text);
  std::vector<std::string> tokens;
  try {
    while (!in.empty()) tokens.emplace_back(in.nextToken());
  } catch (const UnterminatedExpression&) {
    tokens.push_back("<unterminated>");
  }
  return tokens;
}

TEST(ClassMasks, TheTokenizerTakesTheTokensOfTheByteByByteRules) {
  const std::string alphabet = std::string("\n+++  \t(,)=*xY.9$'_\"{}|;\0\x80", 27);
  std::mt19937 random(31);
  for (int n = 0; n < 3000; ++n) {
    std::string text(random() % 300, 'x');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (!text.empty() && isBlank(text[0])) text[0] = 'A';
    EXPECT_EQ(tokensOf(text), tokensByteByByte(text)) << text;
  }
  // Words and gaps across the blocks of 64 bytes.
  for (std::size_t length = 1; length < 140; ++length) {
    const std::string text = "A " + std::string(length, 'w') + "\n+ " + std::string(length % 70, ' ') + "B";
    EXPECT_EQ(tokensOf(text), tokensByteByByte(text)) << length;
  }
}

}  // namespace
}  // namespace railfix
