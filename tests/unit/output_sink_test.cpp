/*
 * Drives an OutputSink through its put calls into a string or a writer that fails, and compares
 * what arrives after flush. Buffers of 4 or 8 bytes make pieces cross or exceed the buffer; flush
 * has to come before the target is read, since bytes may still be held back.
 */
#include "text/output_sink.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace railfix {
namespace {

class FailingWriter final : public ByteWriter {
 public:
  bool write(const char*, std::size_t) override {
    ++calls;
    // The sink picks the reason up from errno, so it is set before false is returned.
    errno = ENOSPC;
    return false;
  }
  int calls = 0;
};

TEST(OutputSink, CollectsPiecesLargerAndSmallerThanItsBuffer) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 8);
  out.put("abc");
  out.put(std::string(20, 'x'));
  out.put('!');
  // The byte 0xE9 is outside ASCII and has to pass through unchanged.
  out.putUpper("mIxEd\xe9");
  out.putLower(std::string(300, 'Q'));
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, "abc" + std::string(20, 'x') + "!MIXED\xe9" + std::string(300, 'q'));
}

TEST(OutputSink, CopiesPiecesOfEveryShortLengthExactly) {
  // Short pieces are copied with overlapping moves of fixed sizes; each
  // length must come out whole, and nothing around it may change.
  std::string pieces;
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 4096);
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string piece;
    // Neighbouring letters differ, so a shifted or repeated byte shows: length 2 gives "CD",
    // length 3 "DEF". All 860 bytes fit the buffer of 4096.
    for (std::size_t i = 0; i < n; ++i) piece += static_cast<char>('A' + (n + i) % 26);
    out.put(piece);
    out.put("|");
    pieces += piece + "|";
  }
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, pieces);
}

TEST(OutputSink, WritesEveryLineFeedAsCrLfWhenAsked) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 4);
  out.setCrLf(true);
  out.put("a\nb\n\n");
  // A lone CR stays as it is; only the line feed gains one.
  out.put("\rc\n");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, "a\r\nb\r\n\r\n\rc\r\n");
}

TEST(OutputSink, RemembersTheFirstWriteErrorAndStopsWriting) {
  FailingWriter writer;
  OutputSink out(writer, 4);
  // Six bytes exceed the buffer of 4, so this put already reaches the writer; the later put and
  // flush must not.
  out.put("abcdef");
  out.put("more");
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_EQ(writer.calls, 1);
}

TEST(OutputSink, LogsEachMarkerWithTheOutputLineItStandsOn) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 8);  // small, so that lines are counted across flushes
  MarkerLog log;
  out.logMarkers(&log);
  out.put("a\nb\n");
  out.putMarker("<1>");
  out.put("\n" + std::string(40, 'x') + "\n\n");  // larger than the buffer: written straight through
  out.putUpper("y\n");
  out.putMarker("<2>");
  out.setCrLf(true);
  // With CR LF on, each pair still counts as one line, which gives 9.
  out.put("\n\n");
  out.putMarker("<3>");
  // The count goes on to 3 + 20 = 23 while the list stops at kKept entries.
  for (int i = 0; i < 20; ++i) out.putMarker("<m>");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target.substr(0, 7), "a\nb\n<1>");
  EXPECT_EQ(log.count, 23);
  ASSERT_EQ(log.first.size(), MarkerLog::kKept);
  EXPECT_EQ(log.first[0].line, 3);
  EXPECT_EQ(log.first[0].marker, "<1>");
  EXPECT_EQ(log.first[1].line, 7);
  EXPECT_EQ(log.first[2].line, 9);
  EXPECT_EQ(log.first[9].line, 9);
  EXPECT_EQ(log.first[9].marker, "<m>");
}

}  // namespace
}  // namespace railfix
