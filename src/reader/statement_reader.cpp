#include "reader/statement_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "reader/block_scan.h"
#include "reader/char_class.h"

namespace railfix {

namespace {

// The block is followed by room for the NUL after a statement that ends at
// the block's end, and by the padding a statement promises; the line-feed
// scan below also reads up to 7 bytes past what it looks at.
constexpr std::size_t kBlockTail = 1 + kStatementPadding;
static_assert(kBlockTail >= 8);

// Moves the piece [from, from + length) of p to p + to and advances to; the
// piece never lies before to, so a statement closes up where it stands.
inline void append(char* p, std::size_t& to, std::size_t from, std::size_t length) {
  if (to != from) std::memmove(p + to, p + from, length);
  to += length;
}

}  // namespace

StatementReader::StatementReader(ByteSource& source, std::size_t blockSize)
    : source_(source),
      readSize_(blockSize > 0 ? blockSize : 1),
      capacity_(readSize_),
      stops_(capacity_ / 64 + 2),
      lineFeeds_(capacity_ / 64 + 2) {
  block_ = static_cast<char*>(std::calloc(capacity_ + kBlockTail, 1));
  if (block_ == nullptr) throw std::bad_alloc();
}

StatementReader::~StatementReader() { std::free(block_); }

bool StatementReader::readMore() {
  if (sourceEnded_) return false;
  if (end_ == capacity_) {
    if (start_ > 0) {
      // The statement goes to the block's front, making room after it.
      std::memmove(block_, block_ + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
      std::fill(stops_.begin(), stops_.end(), 0);
      scanned_ = 0;
    } else {
      // The statement fills the whole block: the block doubles.
      const std::size_t grown = 2 * capacity_;
      char* block = static_cast<char*>(std::realloc(block_, grown + kBlockTail));
      if (block == nullptr) throw std::bad_alloc();
      // Nothing that a scan may read stays uninitialised.
      std::memset(block + end_, 0, grown + kBlockTail - end_);
      block_ = block;
      capacity_ = grown;
      stops_.resize(capacity_ / 64 + 2);
      lineFeeds_.resize(capacity_ / 64 + 2);
    }
  }
  const std::size_t room = capacity_ - end_;
  const long got = source_.read(block_ + end_, room < readSize_ ? room : readSize_);
  if (got <= 0) {
    if (got < 0) {
      readFailed_ = true;
      readError_ = errno;
    }
    sourceEnded_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  scanGroups();
  return true;
}

void StatementReader::scanGroups() {
  for (; scanned_ + 64 < end_; scanned_ += 64) {
    const GroupScan scan = scanGroup(block_ + scanned_);
    stops_[scanned_ / 64] = scan.stops;
    lineFeeds_[scanned_ / 64] = scan.lineFeeds;
  }
}

bool StatementReader::findPlainEnd(std::size_t from, std::size_t& lastLineFeed) const {
  // The common case, a statement of less than 64 bytes, in one window;
  // longer ones group by group, as far as the masks go.
  for (std::size_t base = from; base < scanned_; base += 64) {
    if (const std::uint64_t stops = maskWindow(stops_, base)) {
      lastLineFeed = base + static_cast<std::size_t>(std::countr_zero(stops));
      const auto* q = reinterpret_cast<const unsigned char*>(block_);
      return q[lastLineFeed] == '\n' && kStatementStarts[q[lastLineFeed + 1]];
    }
  }
  return false;
}

long StatementReader::countLineFeeds(std::size_t from, std::size_t to) const {
  // What the groups scanned so far hold from their masks, a group or the
  // part of one in [from, to) at a time; the bytes after them one by one.
  long count = 0;
  std::size_t i = from;
  while (i < to && i < scanned_) {
    const std::size_t groupEnd = (i / 64 + 1) * 64;
    const std::size_t end = to < groupEnd ? to : groupEnd;
    std::uint64_t bits = lineFeeds_[i / 64] >> (i % 64);
    if (end - i < 64) bits &= (std::uint64_t{1} << (end - i)) - 1;
    count += countBits(bits);
    i = end;
  }
  for (; i < to; ++i) count += block_[i] == '\n';
  return count;
}

long StatementReader::statementLine() const {
  if (!statementLineKnown_) {
    // Counted once, up to the statement; a later question counts on from it.
    linesBefore_ += countLineFeeds(countedTo_, start_);
    countedTo_ = start_;
    statementLine_ = linesBefore_ + 1;
    statementLineKnown_ = true;
  }
  return statementLine_;
}

std::size_t StatementReader::lineEnd(std::size_t from) {
  for (;;) {
    const std::size_t scanned = available();
    const std::size_t lf = findLineFeed(statementText(), from, scanned);
    if (lf < scanned) return lf;
    from = scanned;
    if (!readMore()) return available();
  }
}

void StatementReader::countLine(bool crLf) {
  if (!firstLineSeen_) {
    firstLineSeen_ = true;
    firstLineCrLf_ = crLf;
  }
  ++linesBefore_;
}

void StatementReader::takeLine(std::size_t from, std::size_t lf, std::size_t& size) {
  char* p = statementText();
  const bool hasLineFeed = lf < available();
  const bool crLf = hasLineFeed && lf > from && p[lf - 1] == '\r';
  countLine(crLf);
  if (crLf) {
    // A CR LF line end becomes a plain line feed; the output sink restores it.
    append(p, size, from, lf - 1 - from);
    p[size++] = '\n';
  } else {
    append(p, size, from, (hasLineFeed ? lf + 1 : lf) - from);
  }
}

bool StatementReader::readStatement(StatementBuffer& statement) {
  if (terminated_) {
    block_[terminator_] = covered_;
    terminated_ = false;
  }
  if (!primed_) {
    primed_ = true;  // the priming call: a statement with no first line
    return handOut(statement, takeFollowingLines(0, 0));
  }
  if (!haveNext_) return false;
  start_ += next_;
  std::size_t lastLineFeed;
  if (findPlainEnd(start_, lastLineFeed)) {
    // The statement stands in the block as it is to be handed out, and the
    // next one starts right after it. Its lines are counted when asked for.
    statementLineKnown_ = false;
    next_ = lastLineFeed + 1 - start_;
    return handOut(statement, next_);
  }
  return handOut(statement, assembleStatement());
}

std::size_t StatementReader::assembleStatement() {
  linesBefore_ += countLineFeeds(countedTo_, start_);
  statementLine_ = linesBefore_ + 1;
  statementLineKnown_ = true;
  std::size_t size = 0;
  const std::size_t lf = lineEnd(0);
  takeLine(0, lf, size);
  return takeFollowingLines(size, lf + 1);
}

std::size_t StatementReader::takeFollowingLines(std::size_t size, std::size_t line) {
  haveNext_ = false;
  while (line < available() || readMore()) {
    char* p = statementText();
    const char first = p[line];
    if (kStatementStarts[static_cast<unsigned char>(first)]) {
      // The common case: the next statement starts right at the line's start.
      haveNext_ = true;
      next_ = line;
      break;
    }
    if (first == '+') {
      const std::size_t lf = lineEnd(line);
      takeLine(line, lf, size);
      line = lf + 1;
    } else if (first == '\n') {
      countLine(false);
      p[size++] = '\n';  // a blank line belongs to the statement before it
      ++line;
    } else if (!takeIndentedLine(size, line)) {
      break;
    }
  }
  if (haveNext_ && !firstLineSeen_) {
    // The input's first line starts the first statement: how it ends is
    // known from now on, before the statement itself is read.
    const std::size_t lf = lineEnd(next_);
    firstLineSeen_ = true;
    firstLineCrLf_ = lf < available() && lf > next_ && statementText()[lf - 1] == '\r';
  }
  // Every line before the next statement's is counted.
  countedTo_ = start_ + (line < available() ? line : available());
  return size;
}

bool StatementReader::takeIndentedLine(std::size_t& size, std::size_t& line) {
  const std::size_t lf = lineEnd(line);
  char* p = statementText();  // after lineEnd, which may have moved the block
  std::size_t text = line;
  while (text < lf && isBlank(p[text])) ++text;
  const bool crLfOnly = text + 1 == lf && lf < available() && p[text] == '\r';
  if (text == lf || crLfOnly) {
    countLine(crLfOnly);
    p[size++] = '\n';
  } else if (p[text] == '+') {
    takeLine(text, lf, size);
  } else {
    haveNext_ = true;
    next_ = text;
    return false;
  }
  line = lf + 1;
  return true;
}

void StatementReader::joinPlainStatements(StatementBuffer& statement, const std::array<bool, 256>& joins) {
  if (!terminated_ || !haveNext_) return;
  std::size_t size = terminator_ - start_;
  // The next statement must start right after this one, where the NUL
  // covers its first character.
  if (next_ != size || !joins[static_cast<unsigned char>(covered_)]) return;
  const auto* q = reinterpret_cast<const unsigned char*>(block_);
  block_[terminator_] = covered_;
  std::size_t lastLineFeed;
  while (haveNext_ && joins[q[start_ + next_]] && findPlainEnd(start_ + next_, lastLineFeed)) {
    size = lastLineFeed + 1 - start_;
    next_ = size;
  }
  handOut(statement, size);
}

bool StatementReader::handOut(StatementBuffer& statement, std::size_t size) {
  // The NUL after the text, over a byte that is no longer needed or that is
  // put back at the next call.
  terminator_ = start_ + size;
  covered_ = block_[terminator_];
  block_[terminator_] = '\0';
  terminated_ = true;
  statement.view(statementText(), size);
  return true;
}

}  // namespace railfix
