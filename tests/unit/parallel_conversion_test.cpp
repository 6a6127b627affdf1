// The conversion in pieces against the single pass, in memory: the same
// bytes and the same end, at every piece size from one byte to the whole
// input. The fixtures put the
// places where pieces depend on each other under test: calls before and
// after the headers they decide, .END between them, several PARAMS sections
// in one header, CR LF files.

#include "driver/conversion_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "driver/worker_pool.h"

namespace railfix {
namespace {

const char* const kLibrary =
    "library title\n"
    "X1 A B SUBA\n"
    ".SUBCKT SUBA A B\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n"
    "X2 A B SUBB\n"
    ".ENDS SUBA\n"
    ".SUBCKT SUBB A B PARAMS W=1 PARAMS: X=2\n"
    "U2 BUF A Y D0_GATE IO_STD\n"
    ".ENDS\n"
    "* a later call does not change an earlier header\n"
    ".SUBCKT SUBC A\n"
    ".ENDS\n"
    "X3 A SUBC\n"
    ".subckt subc A B TEXT: F=1 PARAMS Q 3\n"
    ".ENDS\n"
    ".END\n"
    ".SUBCKT SUBA A\n"
    ".SUBCKT SUBA A ;note\n"
    "+ B\n"
    "\n"
    "  U3 NAND(2) A B Y D0_GATE IO_STD\n"
    ".ENDS\n"
    ".END\n"
    ".END\n"
    "X4 Q SUBA\n"
    ".SUBCKT SUBA Q\n"
    ".ENDS\n";

std::string withCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// Takes the first limit bytes, then fails as a full disk does.
class FillingWriter final : public ByteWriter {
 public:
  FillingWriter(std::string& target, std::size_t limit) : target_(target), limit_(limit) {}
  bool write(const char* data, std::size_t n) override {
    const std::size_t room = limit_ - target_.size();
    target_.append(data, n < room ? n : room);
    if (n <= room) return true;
    errno = ENOSPC;
    return false;
  }

 private:
  std::string& target_;
  std::size_t limit_;
};

// Gives the first limit bytes of text, then a read error.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string_view text, std::size_t limit) : text_(text.substr(0, limit)) {}
  long read(char* data, std::size_t n) override {
    if (text_.empty()) {
      errno = EIO;
      return -1;
    }
    const std::size_t count = n < text_.size() ? n : text_.size();
    std::memcpy(data, text_.data(), count);
    text_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view text_;
};

struct Conversion {
  std::string output;
  StreamResult result;
};

// jobs 1 is the single pass; otherwise the pieces, forced whatever the size.
// writeLimit and readLimit make the output or the input fail after so many bytes.
Conversion convert(std::string_view input, bool libraryMode, unsigned jobs, std::size_t pieceSize,
                   WorkerPool* pool, std::size_t writeLimit = std::string::npos,
                   std::size_t readLimit = std::string::npos) {
  Conversion run;
  FillingWriter writer(run.output, writeLimit);
  FailingSource failing(input, readLimit);
  StringSource plain(input);
  ByteSource& source = readLimit == std::string::npos ? static_cast<ByteSource&>(plain) : failing;
  ConversionSettings settings;
  settings.libraryMode = libraryMode;
  settings.jobs = jobs;
  settings.pieceSize = pieceSize;
  settings.parallelAbove = 0;
  run.result = convertBytes(source, writer, settings, nullptr, pool);
  return run;
}

void expectSameRun(const Conversion& pieces, const Conversion& serial) {
  EXPECT_EQ(pieces.output, serial.output);
  EXPECT_EQ(pieces.result.outcome.unterminated, serial.result.outcome.unterminated);
  EXPECT_EQ(pieces.result.outcome.unterminatedLine, serial.result.outcome.unterminatedLine);
  EXPECT_EQ(pieces.result.writeError, serial.result.writeError);
  EXPECT_EQ(pieces.result.readError, serial.result.readError);
}

class InPieces : public ::testing::Test {
 protected:
  // Every piece size from one byte to the whole input, in both modes.
  void expectSameAtEveryPieceSize(const std::string& input) {
    for (const bool libraryMode : {false, true}) {
      const Conversion serial = convert(input, libraryMode, 1, 0, nullptr);
      for (std::size_t size = 1; size <= input.size() + 1; ++size) {
        SCOPED_TRACE((libraryMode ? "library, piece size " : "circuit, piece size ") + std::to_string(size));
        expectSameRun(convert(input, libraryMode, 3, size, &pool_), serial);
      }
    }
  }

  WorkerPool pool_{3};
};

TEST_F(InPieces, LibraryGivesTheBytesOfTheSinglePass) {
  // The fixture holds power pins of both kinds.
  const Conversion serial = convert(kLibrary, true, 1, 0, nullptr);
  ASSERT_NE(serial.output.find(" DPWR DGND"), std::string::npos);
  ASSERT_NE(serial.output.find("optional: DPWR"), std::string::npos);
  expectSameAtEveryPieceSize(kLibrary);
}

TEST_F(InPieces, CrLfFileGivesTheBytesOfTheSinglePass) { expectSameAtEveryPieceSize(withCrLf(kLibrary)); }

TEST_F(InPieces, UnclosedExpressionEndsTheOutputWhereTheSinglePassEndsIt) {
  const std::string input = "title\nR1 1 2\nX1 A SUB PARAMS: W={1\nR2 3 4\n.SUBCKT SUB A\n.ENDS\n";
  const Conversion serial = convert(input, true, 1, 0, nullptr);
  ASSERT_TRUE(serial.result.outcome.unterminated);
  ASSERT_EQ(serial.result.outcome.unterminatedLine, 3);
  ASSERT_EQ(serial.output.find(".subckt"), std::string::npos) << "nothing after the message";
  expectSameAtEveryPieceSize(input);
}

TEST_F(InPieces, FailedWriteEndsTheOutputWhereTheSinglePassEndsIt) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{300}}) {
    SCOPED_TRACE("output limit " + std::to_string(limit));
    const Conversion serial = convert(kLibrary, true, 1, 0, nullptr, limit);
    ASSERT_EQ(serial.result.writeError, ENOSPC);
    for (const std::size_t size : {std::size_t{1}, std::size_t{30}, std::size_t{200}}) {
      expectSameRun(convert(kLibrary, true, 3, size, &pool_, limit), serial);
    }
  }
}

TEST_F(InPieces, ReadErrorEndsTheInputWhereTheSinglePassEndsIt) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{100}, std::size_t{400}}) {
    SCOPED_TRACE("input limit " + std::to_string(limit));
    const Conversion serial = convert(kLibrary, true, 1, 0, nullptr, std::string::npos, limit);
    ASSERT_EQ(serial.result.readError, EIO);
    for (const std::size_t size : {std::size_t{1}, std::size_t{30}, std::size_t{200}}) {
      expectSameRun(convert(kLibrary, true, 3, size, &pool_, std::string::npos, limit), serial);
    }
  }
}

// A statement of more than 8 MB ends the pieces: the single pass converts
// the rest, with the calls, the open subcircuit and the line count the
// pieces leave.
TEST_F(InPieces, LongStatementHandsTheRestToTheSinglePass) {
  std::string input = "title\nX1 A B SUB\n.SUBCKT OTHER A\nU1 BUF A Y D0_GATE IO_STD\n";
  input += "U2 STIM(1,0) $G_DPWR $G_DGND Y IO_STM\n";
  while (input.size() < 9 * 1000 * 1000) input += "+ +10ns 1\n";
  input += ".ENDS\n.SUBCKT SUB A B\n.ENDS\nX2 A {unclosed\nR1 1 2\n";
  for (const bool libraryMode : {false, true}) {
    SCOPED_TRACE(libraryMode ? "library" : "circuit");
    const Conversion serial = convert(input, libraryMode, 1, 0, nullptr);
    ASSERT_TRUE(serial.result.outcome.unterminated);
    // The call before the long statement decides the header after it.
    if (libraryMode) {
      ASSERT_NE(serial.output.find(".subckt SUB  A B DPWR DGND\n"), std::string::npos);
    }
    for (const std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
      expectSameRun(convert(input, libraryMode, 3, size, &pool_), serial);
    }
  }
}

}  // namespace
}  // namespace railfix
