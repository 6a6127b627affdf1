#pragma once
// Assembles logical statements from physical lines with one line of
// lookahead: a statement is its first line, the blank lines after it (each
// kept as a bare line feed) and every continuation line (one whose first
// non-blank character is "+"). Each line loses the Blank characters at its
// start, and a CR LF line end becomes a plain line feed. Lines are read
// whole, however long.
//
// The statement is assembled in place, in the block the input is read into:
// most statements are already there as they are to be handed out (no line
// starts with a blank, no CR LF), and the others are closed up where they
// stand, which never needs more room than their lines took. The statement
// handed out is a view into the block, valid until the next call.
//
// Each 64 bytes of the block are looked at once, when they are read, for two
// bit masks: the line feeds, and the places where a plain statement ends or
// where the long way is needed. A plain statement is then found with a few
// bit operations, without a look at its lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "reader/byte_source.h"
#include "reader/statement_buffer.h"

namespace railfix {

class StatementReader {
 public:
  // Reads at most blockSize bytes at a time. The block holds one statement
  // at least, so it grows for a statement that is larger.
  explicit StatementReader(ByteSource& source, std::size_t blockSize = 1 << 16);
  ~StatementReader();
  StatementReader(const StatementReader&) = delete;
  StatementReader& operator=(const StatementReader&) = delete;

  // Fills statement with the next statement; false when the input is
  // exhausted. The first call only primes the lookahead: it returns what
  // stands before the first real line (nothing, or blank and "+" lines
  // folded into an empty statement).
  bool readStatement(StatementBuffer& statement);

  // Joins to the statement returned last the plain statements that follow
  // it, one after the other for as long as each begins with a character for
  // which joins is true, and refills statement with them all: for a pass
  // that copies such statements unchanged, one piece in place of many. A
  // plain statement stands in the block as read (no line of it starts with
  // a blank, none ends in CR LF), right after the one before, so they join
  // where they stand; the first statement that is not plain, or not joined,
  // is the next one read. statementLine() stays the first one's.
  void joinPlainStatements(StatementBuffer& statement, const std::array<bool, 256>& joins);

  // The physical line on which the statement last returned began (from 1).
  long statementLine() const;
  // Whether the input's first line ended in CR LF; known after the first call.
  bool firstLineEndsInCrLf() const { return firstLineCrLf_; }
  // Whether reading stopped on a read error rather than the end of input,
  // and the errno it gave.
  bool readFailed() const { return readFailed_; }
  int readError() const { return readError_; }

 private:
  // The statement being assembled starts at block_ + start_. While it is
  // assembled, offsets are taken from its start, so that they stay right
  // when the block moves or grows.
  char* statementText() const { return block_ + start_; }
  std::size_t available() const { return end_ - start_; }
  // Reads more input after what the block holds; false at the end of the
  // input. May move the statement to the block's front, or grow the block.
  bool readMore();
  // Scans every group of 64 bytes that is now read in full, with the byte
  // after it (scanGroup).
  void scanGroups();
  // For a statement that starts at the block's offset from: whether the
  // stops show that it stands in the block as it is to be handed out, and
  // if so the offset of its last line feed.
  bool findPlainEnd(std::size_t from, std::size_t& lastLineFeed) const;
  // The line feeds in the block's bytes [from, to).
  long countLineFeeds(std::size_t from, std::size_t to) const;
  // The offset of the line feed that ends the line at offset from, or
  // available() for a last line that has none.
  std::size_t lineEnd(std::size_t from);
  // Appends the line [from, lf] to the statement (its CR LF end, if it has
  // one, as a line feed); lf may be available() for a last line with no
  // line feed.
  void takeLine(std::size_t from, std::size_t lf, std::size_t& size);
  // Counts a physical line; crLf tells how it ended.
  void countLine(bool crLf);
  // The long way, for a statement that does not stand in the block as it is
  // to be handed out: its first line, then takeFollowingLines, each line
  // counted. Returns the statement's size.
  std::size_t assembleStatement();
  // Takes the lines from the offset line on that belong to the statement of
  // the given size (continuation lines, blank lines), up to the start of the
  // next statement or the end of the input, which it notes; returns the
  // statement's size.
  std::size_t takeFollowingLines(std::size_t size, std::size_t line);
  // A line at the offset line that starts with blanks or a carriage return:
  // what follows them decides. A blank line or a continuation line is taken
  // into the statement, and line moves past it; a line that starts a
  // statement is noted as the next one, and gives false.
  bool takeIndentedLine(std::size_t& size, std::size_t& line);
  // Ends the statement of the given size after a NUL and hands it out.
  bool handOut(StatementBuffer& statement, std::size_t size);

  ByteSource& source_;
  std::size_t readSize_;
  char* block_ = nullptr;
  std::size_t capacity_ = 0;  // the block's size, without the padding after it
  std::size_t start_ = 0;     // where the current statement starts in the block
  std::size_t end_ = 0;       // how much of the block holds input
  bool sourceEnded_ = false;
  bool primed_ = false;
  // What scanGroup found in the 64-byte groups of the block below scanned_
  // (a multiple of 64); the stops of the groups above are zero.
  std::vector<std::uint64_t> stops_;
  std::vector<std::uint64_t> lineFeeds_;
  std::size_t scanned_ = 0;
  // Where the next statement starts (its first non-blank character), as an
  // offset from the current statement's start; none once the input is used up.
  bool haveNext_ = false;
  std::size_t next_ = 0;
  // The NUL written after the statement handed out, and the byte it covers.
  std::size_t terminator_ = 0;
  char covered_ = 0;
  bool terminated_ = false;

  // Lines are counted one by one on the long way; a plain statement's lines
  // are left to the group counts, taken only when statementLine() asks (and
  // kept, so that every line is counted once): linesBefore_ lines lie before
  // the block's offset countedTo_.
  mutable long linesBefore_ = 0;
  mutable std::size_t countedTo_ = 0;
  mutable long statementLine_ = 1;
  mutable bool statementLineKnown_ = true;
  bool firstLineSeen_ = false;
  bool firstLineCrLf_ = false;
  bool readFailed_ = false;
  int readError_ = 0;
};

}  // namespace railfix
