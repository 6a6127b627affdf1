// Names as reports and diff headers show them: as they are, or C-quoted as
// git quotes paths where a byte could split a line, move the terminal's
// cursor or is no UTF-8.

#include "text/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace railfix {
namespace {

TEST(ShownName, PlainNamesStandAsTheyAreAndTheRestIsQuotedAsGitQuotesThem) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"models/a.cir", "models/a.cir"},
      {"ünï €.cir", "ünï €.cir"},  // UTF-8 beyond ASCII, spaces
      {"a\nb.cir", "\"a\\nb.cir\""},
      {"a\tb\r\a\b\v\f.cir", "\"a\\tb\\r\\a\\b\\v\\f.cir\""},
      {"e\x1b[31mx.cir", "\"e\\033[31mx.cir\""},
      {"del\x7f.cir", "\"del\\177.cir\""},
      {"q\"b\\s.cir", "\"q\\\"b\\\\s.cir\""},
      {"sub\\a.cir", "sub\\a.cir"},  // a backslash alone: Windows' separator
      {"bad\xff.cir", "\"bad\\377.cir\""},
      {"cut\xc3", "\"cut\\303\""},                     // a sequence cut short
      {"over\xc0\xaf.cir", "\"over\\300\\257.cir\""},  // an overlong slash
      {"sur\xed\xa0\x80", "\"sur\\355\\240\\200\""},   // a surrogate
      {"ok\xf0\x9f\x99\x82 \xff", "\"ok\xf0\x9f\x99\x82 \\377\""},
      {"csi\xc2\x9b""31m\xc2\xa0.cir", "\"csi\\302\\23331m\xc2\xa0.cir\""},  // C1 controls, then U+00A0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownName(c.name), c.shown) << c.name;
    EXPECT_EQ(needsQuoting(c.name), c.shown != c.name) << c.name;
  }
}

}  // namespace
}  // namespace railfix
