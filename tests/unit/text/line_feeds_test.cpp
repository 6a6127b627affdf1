#include "text/line_feeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace railfix {
namespace {

// Every length around the groups of sixteen and the flush of the lanes
// after 255 of them, at every offset from an aligned start, with line feeds
// dense, sparse and beside every other byte value: the count of a loop of
// one byte at a time.
TEST(LineFeeds, CountsWhatAByteLoopCounts) {
  std::mt19937 random(7);
  for (const int density : {1, 2, 17, 1000}) {
    std::string text(255 * 16 * 2 + 100, 'x');
    for (char& c : text) c = random() % density == 0 ? '\n' : static_cast<char>(random() % 256);
    for (std::size_t start = 0; start < 16; start += 5) {
      for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 4079u, 4080u, 4081u, 8159u, 8160u, 8161u}) {
        if (start + length > text.size()) continue;
        const auto expected = static_cast<std::size_t>(
            std::count(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(start + length), '\n'));
        EXPECT_EQ(countLineFeeds(text.data() + start, length), expected) << density << " " << start << " " << length;
      }
    }
  }
  // Every lane at its most: 255 groups of nothing but line feeds, and more.
  const std::string lineFeeds(255 * 16 + 16 * 3 + 5, '\n');
  EXPECT_EQ(countLineFeeds(lineFeeds.data(), lineFeeds.size()), lineFeeds.size());
}

}  // namespace
}  // namespace railfix
