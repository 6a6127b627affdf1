#include "text/unicode.h"

#include <gtest/gtest.h>

namespace railfix {
namespace {

TEST(Unicode, Utf16leBecomesUtf8WithLoneSurrogatesReplaced) {
  struct Case {
    std::string utf16le;
    std::string utf8;
  } cases[] = {
      {std::string("a\0b\0", 4), "ab"},
      {std::string("\xE9\0", 2), "\xC3\xA9"},                    // U+00E9
      {"\xAC\x20", "\xE2\x82\xAC"},                              // U+20AC
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // U+1F600, a surrogate pair
      {std::string("\x3D\xD8x\0", 4), "\xEF\xBF\xBDx"},          // a high surrogate alone
      {std::string("\x00\xDEx\0", 4), "\xEF\xBF\xBDx"},          // a low surrogate alone
      {std::string("a\0b", 3), "a"},                             // an odd last byte
  };
  for (const Case& c : cases) EXPECT_EQ(utf8FromUtf16le(c.utf16le), c.utf8) << c.utf8;
}

}  // namespace
}  // namespace railfix
