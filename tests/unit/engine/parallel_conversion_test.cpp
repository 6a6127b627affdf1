// The conversion in pieces against the single pass, in memory: the same
// bytes and the same end, at every piece size from one byte to the whole
// input. The fixtures put the
// places where pieces depend on each other under test: calls before and
// after the headers they decide, .END between them, several PARAMS sections
// in one header, CR LF files.

#include "engine/conversion_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "findings/file_diagnostics.h"
#include "engine/worker_pool.h"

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
                   std::size_t readLimit = std::string::npos, ConversionListener* listener = nullptr) {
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
  run.result = convertBytes(source, writer, settings, listener, pool);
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

// What a report can learn from diagnostics, every place in both senses.
std::string describe(const FileDiagnostics& d) {
  std::ostringstream out;
  out << "markers " << d.markers().count() << ":";
  for (const MarkerLog::KeptMarker& m : d.markers().first())
    out << " " << m.outputLine << "/" << m.inputLine << m.marker;
  out << "\ncomments " << d.commentWarningCount() << ":";
  for (const ConversionPlace& c : d.commentWarnings()) out << " " << c.outputLine << "/" << c.inputLine;
  out << "\ninterfaces:";
  for (const InterfaceSubcircuit& i : d.interfaceSubcircuits()) {
    out << " " << i.name << "@" << i.outputLine << "/" << i.inputLine
        << (i.sign == InterfaceSubcircuit::Sign::Name ? "n" : "d");
  }
  const ConversionTally& t = d.tally();
  out << "\ntally " << t.powered << " " << t.converted << " " << t.firstConverted.name << "@"
      << t.firstConverted.inputLine << " " << t.firstToConvert.name << "@" << t.firstToConvert.inputLine
      << "\nfirst line " << static_cast<int>(d.firstLine()) << " " << d.firstLinePlace().outputLine << "/"
      << d.firstLinePlace().inputLine << (d.oldMacLineEnds() ? " old Mac" : "") << "\n";
  return out.str();
}

// Markers, warnings, interface subcircuits by name and by a device (in a
// body the pieces cut), statements converted before and not, open pins in
// the optional form (a line of their own) before markers of the same piece.
const char* const kDiagnosed =
    "Diagnostics\n"
    "N1 IN 0 1 DIN FILE x\n"
    "X1 A B SUB\n"
    ".SUBCKT SUB A ;note\n"
    "U1 AND(2) A B Y D IO ;c\n"
    "+ IO_LEVEL=1\n"
    ".ENDS\n"
    ".SUBCKT OTHER A\n"
    "U2 BUF A Y D IO X 1\n"
    "R0 A 0 1k\n"
    "O1 A 0 DO74 DGTLNET=D IO_STD\n"
    ".ENDS\n"
    ".SUBCKT AtoD_STD A D\n"
    "R1 A 0 1k\n"
    ".ENDS\n"
    ".subckt BRIDGE A D\n"
    "R2 A 0 1k\n"
    "R3 A 0 1k\n"
    "N2 A 0 1 DIN74 DGTLNET=A IO_STD\n"
    ".ENDS\n"
    "U3 BUF $G_DPWR $G_DGND A Y D IO\n"
    "X2 A DPWR DGND SUB\n"
    ".SUBCKT CONV A DPWR DGND\n"
    "U4 BUF A Y D IO X 1\n"
    ".ENDS\n"
    ".SUBCKT LATE A\n"
    "X3 A SUB PARAMS W=1\n"
    "O2 A 0 DO74 DGTLNET=D IO_STD\n";

// The pieces tell a listener what the single pass tells it, at every piece
// size, in both modes, with every marker kept and with the first few only,
// up to an unclosed expression or a read error and no further.
TEST_F(InPieces, ListenerHearsWhatItHearsInTheSinglePass) {
  const std::string diagnosed = kDiagnosed;
  const std::string unclosed = diagnosed + "X4 A SUB PARAMS: W={1\nU5 BUF A Y D IO X 1\n.SUBCKT DtoA A\n";
  struct Input {
    std::string label;
    std::string text;
    std::size_t readLimit = std::string::npos;
  };
  const Input inputs[] = {
      {"diagnosed", diagnosed},
      {"CR LF", withCrLf(diagnosed)},
      {"unclosed", unclosed},
      {"read error", diagnosed, diagnosed.size() / 2},
      {"library", kLibrary},
      {"old Mac line ends", "Counter\rU1 AND(2) A B Y D0_GATE IO_STD\r.END\r"},
      {"a .SUBCKT first", ".SUBCKT FIRST A Y\nU1 BUF A Y D0_GATE IO_STD\n.ENDS\n"},
  };
  for (const Input& input : inputs) {
    for (const bool libraryMode : {false, true}) {
      for (const std::size_t kept : {FileDiagnostics::kKeepAll, std::size_t{2}}) {
        FileDiagnostics serialHeard(kept);
        const Conversion serial =
            convert(input.text, libraryMode, 1, 0, nullptr, std::string::npos, input.readLimit, &serialHeard);
        const std::string expected = describe(serialHeard);
        for (std::size_t size = 1; size <= input.text.size() + 1; ++size) {
          SCOPED_TRACE(input.label + (libraryMode ? ", library" : ", circuit") + ", kept " +
                       std::to_string(kept) + ", piece size " + std::to_string(size));
          FileDiagnostics heard(kept);
          expectSameRun(
              convert(input.text, libraryMode, 3, size, &pool_, std::string::npos, input.readLimit, &heard),
              serial);
          EXPECT_EQ(describe(heard), expected);
        }
      }
    }
  }
  // The fixture holds what it is for: markers after optional pins (a line
  // of their own), pins behind a comment, interfaces of both signs.
  FileDiagnostics heard;
  convert(diagnosed, true, 1, 0, nullptr, std::string::npos, std::string::npos, &heard);
  EXPECT_EQ(describe(heard),
            "markers 5: 2/2<Expecting \"=\"> 14/9<Expecting \"=\"> 33/21<Expecting \"=\"> 39/24<Expecting "
            "\"=\"> 45/27<Expecting \":\">\n"
            "comments 2: 4/4 7/5\n"
            "interfaces: OTHER@10/8d AtoD_STD@19/13n BRIDGE@24/16d LATE@42/26d\n"
            "tally 13 3 U3@21 X1@3\n"
            "first line 0 1/1\n");
}

}  // namespace
}  // namespace railfix
