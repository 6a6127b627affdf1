#include "text/line_counting_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace railfix {
namespace {

TEST(LineCountingWriter, CountsEachLineFeedOnceWhereverItIs) {
  std::string target;
  StringWriter destination(target);
  LineCountingWriter lines(destination);
  OutputSink out(lines, 8);  // small, so that lines are counted across drains
  EXPECT_EQ(lines.currentLine(out), 1);
  out.put("a\nb\n");
  EXPECT_EQ(lines.currentLine(out), 3);
  EXPECT_EQ(lines.currentLine(out), 3);  // asking twice counts nothing twice
  out.put("<1>");
  out.put("\n" + std::string(40, 'x') + "\n\n");  // larger than the buffer: written straight through
  out.putUpper("y\n");
  EXPECT_EQ(lines.currentLine(out), 7);
  out.put("zzzzzz\n");  // drains a buffer that was partly counted already
  EXPECT_EQ(lines.currentLine(out), 8);
  out.setCrLf(true);
  out.put("\n\n");
  out.putLower("A\nB");
  EXPECT_EQ(lines.currentLine(out), 11);
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(lines.currentLine(out), 11);
  EXPECT_EQ(target, "a\nb\n<1>\n" + std::string(40, 'x') + "\n\nY\nzzzzzz\n\r\n\r\na\r\nb");
}

class FailingWriter final : public ByteWriter {
 public:
  bool write(const char*, std::size_t) override {
    errno = EIO;
    return false;
  }
};

TEST(LineCountingWriter, StaysWithinTheSinksBufferAfterAWriteError) {
  // After the write error the sink drops its buffer and fills it again; the
  // counter must not count beyond what the buffer holds (the sanitizer build
  // catches a read out of range), nor more line feeds than were written.
  FailingWriter destination;
  LineCountingWriter lines(destination);
  OutputSink out(lines, 16);
  out.put("1\n2\n3\n4\n5\n6\n");
  EXPECT_EQ(lines.currentLine(out), 7);
  out.put("7\n8\n9\n");  // does not fit: the drain fails
  ASSERT_TRUE(out.failed());
  out.put("a\n");
  EXPECT_GE(lines.currentLine(out), 7);
  out.put(std::string(15, 'b'));  // does not fit: the buffer counted so far is dropped unwritten
  out.put("c");
  const long line = lines.currentLine(out);
  EXPECT_GE(line, 7);
  EXPECT_LE(line, 11);
}

}  // namespace
}  // namespace railfix
