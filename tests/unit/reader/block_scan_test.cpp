#include "reader/block_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace railfix {
namespace {

// The scans' rules spelled out byte by byte, to hold the word and vector
// forms to.
std::size_t firstLineFeedByteByByte(const std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] == '\n') return i;
  }
  return to;
}

GroupScan scanGroupByteByByte(const std::string& text) {
  GroupScan scan{0, 0};
  for (std::size_t i = 0; i < 64; ++i) {
    const char c = text[i];
    const char next = text[i + 1];
    if (c == '\n') scan.lineFeeds |= std::uint64_t{1} << i;
    if ((c == '\n' && next != '+' && next != '\n') || (c == '\r' && next == '\n'))
      scan.stops |= std::uint64_t{1} << i;
  }
  return scan;
}

// Texts in which the bytes that matter stand next to each other, at every
// place of a word and across words.
std::vector<std::string> textsOfInterest() {
  const std::string alphabet = std::string("\n\r+ \t(,)*x.\0\x80\xff", 15);
  std::mt19937 random(13);
  std::vector<std::string> texts;
  for (int n = 0; n < 2000; ++n) {
    std::string text(64 + 1 + 64, 'x');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  // Every byte value once, before and after a line feed.
  std::string every;
  for (int c = 0; c < 256; ++c) every += {'\n', static_cast<char>(c), '\n', static_cast<char>(c)};
  for (std::size_t at = 0; at + 129 <= every.size(); at += 64) texts.push_back(every.substr(at, 129));
  return texts;
}

TEST(BlockScan, FindsTheFirstLineFeedAsAByteByByteSearchDoes) {
  for (const std::string& text : textsOfInterest()) {
    for (std::size_t from = 0; from < 24; ++from) {
      for (std::size_t to = from; to <= 64; to += 5) {
        EXPECT_EQ(findLineFeed(text.data(), from, to), firstLineFeedByteByByte(text, from, to))
            << from << " " << to;
      }
    }
  }
}

TEST(BlockScan, MarksTheStopsAndTheLineFeedsOfAGroup) {
  for (const std::string& text : textsOfInterest()) {
    const GroupScan expected = scanGroupByteByByte(text);
    const GroupScan scan = scanGroup(text.data());
    EXPECT_EQ(scan.stops, expected.stops);
    EXPECT_EQ(scan.lineFeeds, expected.lineFeeds);
  }
}

TEST(BlockScan, StopsAreTheLineEndsThatAStatementMayEndAt) {
  struct Case {
    std::string text;  // the first 64 bytes are scanned, the 65th looked at
    std::uint64_t stops;
  } cases[] = {
      {"A\nB", 0b10},                 // a new statement: a stop
      {"A\n+B", 0},                   // a continuation line
      {"A\n\nB", 0b100},              // a blank line, then a new statement
      {"A\n B", 0b10},                // a line that starts with a blank
      {"A\r\nB", 0b110},              // CR LF, and the statement after it
      {"A\r\r\n+", 0b100},            // only the CR right before the line feed
      {std::string("\n\0", 2), 0b1},  // NUL starts a statement
  };
  for (Case& c : cases) {
    c.text.resize(65, 'x');
    EXPECT_EQ(scanGroup(c.text.data()).stops, c.stops) << c.text;
  }
  std::string lastByte(64, 'x');
  lastByte[63] = '\n';
  EXPECT_EQ(scanGroup((lastByte + "+").data()).stops, 0u);  // the byte after the group counts
  EXPECT_EQ(scanGroup((lastByte + "Y").data()).stops, std::uint64_t{1} << 63);
}

TEST(BlockScan, AWindowSpansTwoWordsOfAMask) {
  const std::vector<std::uint64_t> masks = {0x8000000000000001u, 0x0000000000000003u, 0};
  EXPECT_EQ(maskWindow(masks, 0), 0x8000000000000001u);
  EXPECT_EQ(maskWindow(masks, 1), 0x4000000000000000u | (std::uint64_t{3} << 63));
  EXPECT_EQ(maskWindow(masks, 63), 0b111u);
  EXPECT_EQ(maskWindow(masks, 64), 0b11u);
  EXPECT_EQ(maskWindow(masks, 65), 0b1u);
}

TEST(BlockScan, PacksEachFlagIntoItsBit) {
  for (std::size_t bit = 0; bit < 64; ++bit) {
    unsigned char flags[64] = {};
    flags[bit] = 1;
    EXPECT_EQ(packFlags(flags), std::uint64_t{1} << bit);
  }
  unsigned char all[64];
  std::fill(std::begin(all), std::end(all), 1);
  EXPECT_EQ(packFlags(all), ~std::uint64_t{0});
}

TEST(BlockScan, CountsTheBitsOfAWord) {
  std::mt19937_64 random(17);
  for (int n = 0; n < 1000; ++n) {
    const std::uint64_t word = random() & random();
    unsigned expected = 0;
    for (int bit = 0; bit < 64; ++bit) expected += (word >> bit) & 1;
    EXPECT_EQ(countBits(word), expected) << word;
  }
  EXPECT_EQ(countBits(0), 0u);
  EXPECT_EQ(countBits(~std::uint64_t{0}), 64u);
}

}  // namespace
}  // namespace railfix
