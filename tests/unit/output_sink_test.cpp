#include "text/output_sink.h"

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace railfix
