#pragma once
// Assembles logical statements from physical lines with one line of
// lookahead: a statement is its first line, the blank lines after it (each
// kept as a bare line feed) and every continuation line (one whose first
// non-blank character is "+"). Each line loses the Blank characters at its
// start. Lines are read whole, however long.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reader/byte_source.h"
#include "reader/statement_buffer.h"

namespace railfix {

class StatementReader {
 public:
  explicit StatementReader(ByteSource& source, std::size_t blockSize = 1 << 16);

  // Fills statement with the next statement; false when the input is
  // exhausted. The first call only primes the lookahead: it returns what
  // stands before the first real line (nothing, or blank and "+" lines
  // folded into an empty statement).
  bool readStatement(StatementBuffer& statement);

  // The physical line on which the statement last returned began (from 1).
  long statementLine() const { return statementLine_; }
  // Whether the input's first line ended in CR LF; known after the first call.
  bool firstLineEndsInCrLf() const { return firstLineCrLf_; }
  // Whether reading stopped on a read error rather than the end of input,
  // and the errno it gave.
  bool readFailed() const { return readFailed_; }
  int readError() const { return readError_; }

 private:
  // The next physical line, a CR LF end turned into a line feed. It is a
  // view into the read block, or into line_ for a line that spans blocks,
  // and stays valid until the next call.
  bool readPhysicalLine(std::string_view& line);
  // The rest of a line that does not end in the block, gathered in line_
  // across as many blocks as it takes; false when the input has ended.
  bool gatherLine();
  bool refill();

  ByteSource& source_;
  std::vector<char> block_;
  std::size_t blockPos_ = 0;
  std::size_t blockLen_ = 0;
  bool sourceEnded_ = false;
  bool exhausted_ = false;

  // The first line of the next statement, without its leading blanks: a
  // view into the read block (or line_), valid until the next line is read.
  std::string_view lookahead_;
  std::string line_;  // a line that spans blocks
  long physicalLines_ = 0;
  long lookaheadLine_ = 1;
  long statementLine_ = 1;
  bool firstLineCrLf_ = false;
  bool readFailed_ = false;
  int readError_ = 0;
};

}  // namespace railfix
