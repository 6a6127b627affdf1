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

bool StatementReader::gatherLine() {
  line_.assign(block_.data() + blockPos_, blockLen_ - blockPos_);
  blockPos_ = blockLen_;
  while (refill()) {
    const char* start = block_.data();
    const void* end = std::memchr(start, '\n', blockLen_);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) + 1 : blockLen_;
    line_.append(start, length);
    blockPos_ = length;
    if (end) break;
  }
  return !line_.empty();
}

inline bool StatementReader::readPhysicalLine(std::string_view& line) {
  char* data = block_.data() + blockPos_;
  std::size_t size;
  if (const void* lf = std::memchr(data, '\n', blockLen_ - blockPos_)) {
    // The common case: the whole line is in the block and is used there.
    size = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    blockPos_ += size;
  } else {
    if (!gatherLine()) return false;
    data = line_.data();
    size = line_.size();
  }

  // A CR LF line end becomes a plain line feed; the output sink restores it.
  const bool crLf = size >= 2 && data[size - 1] == '\n' && data[size - 2] == '\r';
  if (crLf) {
    data[size - 2] = '\n';
    --size;
  }
  if (physicalLines_ == 0) firstLineCrLf_ = crLf;
  ++physicalLines_;
  line = std::string_view(data, size);
  return true;
}

bool StatementReader::readStatement(StatementBuffer& statement) {
  if (exhausted_ && lookahead_.empty()) return false;

  // Nothing has been read since the lookahead was found, so the line it
  // views is still in place.
  std::string& text = statement.storage();
  text.assign(lookahead_);
  statement.rewind();
  statementLine_ = lookaheadLine_;
  lookahead_ = {};

  for (;;) {
    std::string_view line;
    if (!readPhysicalLine(line)) {
      exhausted_ = true;
      return true;
    }
    const std::size_t blanks = leadingBlankCount(line);
    if (blanks == line.size()) {
      text += '\n';  // a blank line belongs to the statement before it
    } else if (line[blanks] == '+') {
      text.append(line.substr(blanks));  // a continuation line, with its "+"
    } else {
      lookahead_ = line.substr(blanks);
      lookaheadLine_ = physicalLines_;
      return true;
    }
  }
}

}  // namespace railfix
