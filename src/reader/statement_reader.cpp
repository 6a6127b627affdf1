#include "reader/statement_reader.h"

#include <cerrno>
#include <cstring>

namespace railfix {

StatementReader::StatementReader(ByteSource& source, std::size_t blockSize)
    : source_(source), block_(blockSize) {}

bool StatementReader::refill() {
  if (sourceEnded_) return false;
  const long got = source_.read(block_.data(), block_.size());
  if (got <= 0) {
    if (got < 0) {
      readFailed_ = true;
      readError_ = errno;
    }
    sourceEnded_ = true;
    return false;
  }
  blockPos_ = 0;
  blockLen_ = static_cast<std::size_t>(got);
  return true;
}

bool StatementReader::readPhysicalLine(std::string& line) {
  line.clear();
  bool gotAny = false;
  for (;;) {
    if (blockPos_ == blockLen_ && !refill()) break;
    const char* start = block_.data() + blockPos_;
    const std::size_t available = blockLen_ - blockPos_;
    gotAny = true;
    const void* lf = std::memchr(start, '\n', available);
    if (lf) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
      line.append(start, length);
      blockPos_ += length;
      break;
    }
    line.append(start, available);
    blockPos_ = blockLen_;
  }
  if (!gotAny) return false;

  // A CR LF line end becomes a plain line feed; the output sink restores it.
  const bool crLf = line.size() >= 2 && line[line.size() - 1] == '\n' && line[line.size() - 2] == '\r';
  if (crLf) {
    line.pop_back();
    line.back() = '\n';
  }
  if (physicalLines_ == 0) firstLineCrLf_ = crLf;
  ++physicalLines_;
  return true;
}

bool StatementReader::readStatement(StatementBuffer& statement) {
  if (exhausted_ && lookahead_.empty()) return false;

  std::string& text = statement.storage();
  text.swap(lookahead_);
  statement.rewind();
  statementLine_ = lookaheadLine_;
  lookahead_.clear();

  for (;;) {
    if (!readPhysicalLine(line_)) {
      exhausted_ = true;
      return true;
    }
    const std::size_t blanks = leadingBlankCount(line_);
    if (blanks == line_.size()) {
      text += '\n';  // a blank line belongs to the statement before it
    } else if (line_[blanks] == '+') {
      text.append(line_, blanks);  // a continuation line, with its "+"
    } else {
      lookahead_.assign(line_, blanks);
      lookaheadLine_ = physicalLines_;
      return true;
    }
  }
}

}  // namespace railfix
