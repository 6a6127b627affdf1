#include "text/output_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "text/ascii.h"

namespace railfix {
namespace {

class FailingWriter final : public ByteWriter {
 public:
  bool write(const char*, std::size_t) override {
    ++calls;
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
    for (std::size_t i = 0; i < n; ++i) piece += static_cast<char>('A' + (n + i) % 26);
    out.put(piece);
    out.put("|");
    pieces += piece + "|";
  }
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, pieces);
}

TEST(OutputSink, WritesTwoPiecesInOneStepAsTwoPutsWould) {
  // Every pair of short lengths, the empty piece among them, through buffers
  // that the pair fits, fills exactly or overflows, with and without CR LF.
  for (const std::size_t capacity : {3u, 7u, 64u, 4096u}) {
    for (const bool crLf : {false, true}) {
      std::string onePut;
      std::string twoPuts;
      StringWriter oneWriter(onePut);
      StringWriter twoWriter(twoPuts);
      OutputSink one(oneWriter, capacity);
      OutputSink two(twoWriter, capacity);
      one.setCrLf(crLf);
      two.setCrLf(crLf);
      for (std::size_t a = 0; a <= 18; ++a) {
        for (std::size_t b = 0; b <= 18; ++b) {
          const std::string first = std::string(a, static_cast<char>('a' + a)) + (a % 5 == 4 ? "\n" : "");
          const std::string second = std::string(b, static_cast<char>('A' + b));
          one.put(first, second);
          two.put(first);
          two.put(second);
        }
      }
      ASSERT_TRUE(one.flush());
      ASSERT_TRUE(two.flush());
      EXPECT_EQ(onePut, twoPuts) << capacity << (crLf ? " CR LF" : "");
    }
  }
}

TEST(OutputSink, WritesEveryLineFeedAsCrLfWhenAsked) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 4);
  out.setCrLf(true);
  out.put("a\nb\n\n");
  out.put("\rc\n");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, "a\r\nb\r\n\r\n\rc\r\n");
}

TEST(OutputSink, RemembersTheFirstWriteErrorAndStopsWriting) {
  FailingWriter writer;
  OutputSink out(writer, 4);
  out.put("abcdef");
  out.put("more");
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_EQ(writer.calls, 1);
}

// Hears each marker with what the sink held when it came: the marker's text
// must not be written yet, so that a line counted then is the marker's line.
class RecordingObserver final : public OutputObserver {
 public:
  explicit RecordingObserver(const OutputSink& out) : out_(out) {}
  void marker(std::string_view text) override { heard.push_back(std::string(text) + "@" + std::string(out_.pending())); }
  void textBehindComment() override { heard.push_back("behind@" + std::string(out_.pending())); }
  std::vector<std::string> heard;

 private:
  const OutputSink& out_;
};

TEST(OutputSink, TellsItsObserverOfEachMarkerBeforeWritingIt) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer, 64);
  out.putMarker("<unheard>");
  RecordingObserver observer(out);
  out.setObserver(&observer);
  out.put("a\n");
  out.putMarker("<1>");
  out.putMarker("<2>");
  out.setObserver(nullptr);
  out.putMarker("<3>");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, "<unheard>a\n<1><2><3>");
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"<1>@<unheard>a\n", "<2>@<unheard>a\n<1>"}));
  EXPECT_EQ(out.pending(), "");
}

// While watching, the sink tells of the first text other than blanks that
// follows a comment on its output line, before writing it; what it writes
// stays the same, with line ends translated or not, and pieces cased or not.
TEST(OutputSink, WatchesForTextBehindAComment) {
  struct Piece {
    std::string text;
    bool upper = false;  // through putUpper
  };
  struct Case {
    std::vector<Piece> pieces;
    std::vector<std::string> heard;  // what was pending at each report
  } cases[] = {
      {{{";note"}, {" DPWR DGND"}, {"\n"}}, {"behind@;note"}},
      {{{"A "}, {";NOTE", true}, {" B", true}, {" DPWR DGND"}, {"\n"}}, {"behind@A ;NOTE"}},
      {{{";c"}, {"IO_LEVEL"}, {"="}, {"1"}, {"\n"}}, {"behind@;c"}},            // once a line
      {{{";note"}, {"\n+\toptional: DPWR=$G_DPWR"}, {"\n"}}, {}},              // the next line
      {{{";c"}, {" "}, {"\t"}, {"\n"}, {"A"}}, {}},                             // blanks only
      {{{";c1"}, {" "}, {";c2"}, {"\n"}}, {}},                                  // a comment behind a comment
      {{{";c1"}, {" "}, {";c2"}, {"X"}, {"\n"}}, {"behind@;c1 ;c2"}},
      {{{";a comment line\n"}, {"X"}}, {}},                                     // ends its own line
      {{{";a"}, {"\n"}, {";b"}, {" x"}, {"\n"}}, {"behind@;a\n;b"}},
      {{{"A"}, {"B;"}, {"C"}}, {}},                                             // no comment token
      {{{";" + std::string(300, 'c'), true}, {"\n"}, {";d", true}, {" x", true}}, {"behind@;" + std::string(300, 'C') + "\n;D"}},
  };
  for (const bool crLf : {false, true}) {
    for (const Case& c : cases) {
      std::string target;
      StringWriter writer(target);
      OutputSink out(writer, 1024);
      out.setCrLf(crLf);
      RecordingObserver observer(out);
      out.setObserver(&observer);
      out.watchComments(true);
      std::string expected;
      for (const Piece& piece : c.pieces) {
        if (piece.upper) {
          out.putUpper(piece.text);
        } else {
          out.put(piece.text);
        }
        std::string written = piece.text;
        if (piece.upper) toUpperAscii(written);
        for (const char ch : written) expected += ch == '\n' && crLf ? std::string("\r\n") : std::string(1, ch);
      }
      ASSERT_TRUE(out.flush());
      EXPECT_EQ(target, expected) << c.pieces[0].text;
      std::vector<std::string> heard = c.heard;
      if (crLf) {
        for (std::string& h : heard) {
          std::string translated;
          for (const char ch : h) translated += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
          h = translated;
        }
      }
      EXPECT_EQ(observer.heard, heard) << c.pieces[0].text << (crLf ? " (CR LF)" : "");
    }
  }
}

TEST(OutputSink, WatchesNothingWhileTheWatchIsOff) {
  std::string target;
  StringWriter writer(target);
  OutputSink out(writer);
  RecordingObserver observer(out);
  out.setObserver(&observer);
  out.put(";c");
  out.put(" X\n");
  out.watchComments(true);
  out.put(";d");
  out.watchComments(false);  // the statement ended: nothing of it is open any more
  out.watchComments(true);
  out.put(" Y\n");
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(target, ";c X\n;d Y\n");
  EXPECT_TRUE(observer.heard.empty());
}

}  // namespace
}  // namespace railfix
