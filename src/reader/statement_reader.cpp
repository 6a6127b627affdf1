#include "reader/statement_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "reader/char_class.h"

namespace railfix {

namespace {

// The block is followed by room for the NUL after a statement that ends at
// the block's end, and by the padding a statement promises; the line-feed
// scan below also reads up to 7 bytes past what it looks at.
constexpr std::size_t kBlockTail = 1 + kStatementPadding;
static_assert(kBlockTail >= 8);

constexpr std::uint64_t kLowBytes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of every byte of word that is a line feed, and no other bit.
// XOR turns line feeds into zero bytes; adding 0x7F to a byte's low seven
// bits carries into its high bit unless they are all zero, which with the
// byte's own high bit marks every nonzero byte, without a carry from one
// byte into the next.
inline std::uint64_t lineFeedBytes(std::uint64_t word) {
  const std::uint64_t x = word ^ (kLowBytes * '\n');
  return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

// The offset of the first line feed in p[from, to), or to. Eight bytes at a
// time, a word per step and one branch per word: the netlist's lines are
// mostly 20 to 80 bytes, for which a call to memchr per line costs as much
// as the search. Reads up to 7 bytes past to.
inline std::size_t findLineFeed(const char* p, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (const std::uint64_t hits = lineFeedBytes(word)) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
      const std::size_t at = i + static_cast<std::size_t>(bit / 8);
      return at < to ? at : to;
    }
  }
  return to;
}

// Whether a line whose first byte is c starts a statement, decided on that
// byte alone: c is no Blank character, no "+" and no carriage return (which
// may be all there is before the line feed). Every other line goes the long
// way, which looks past its blanks.
constexpr std::array<bool, 256> initStatementStarts() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = kCharClasses[static_cast<std::size_t>(c)] != CharClass::Blank;
  table['+'] = false;
  table['\r'] = false;
  return table;
}
constexpr std::array<bool, 256> kStatementStarts = initStatementStarts();

// The stops of the 64 bytes at text, each bit standing for the byte at its
// place (bit 0 for text[0]): the line feeds before a line that starts with
// anything but "+" or a line feed, and the carriage returns before a line
// feed. A scan for the end of a statement needs to look at these places
// only: a stop ends a plain statement when it is a line feed and the next
// line starts with a statement's first character; any other stop (a line
// that starts with a blank or a carriage return, a CR LF end) calls for the
// long way.
// The loop over the bytes is written so that the compiler turns it into
// vector compares (one instruction for 16 bytes even on the baseline
// x86-64), and the flags are then packed eight at a time with one
// multiplication: a search line by line costs a mispredicted branch for
// nearly every line, this costs a few instructions for every 64 bytes.
// Reads text[64].
// Packs 64 flags of 0 or 1 into the bits of a word. Multiplying eight flag
// bytes by 0x0102040810204080 adds the flag of byte j into bit 56 + j, and
// no two partial products meet in one bit.
inline std::uint64_t packFlags(const unsigned char* flags) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t word;
      std::memcpy(&word, flags + 8 * k, 8);
      bits |= ((word * 0x0102040810204080u) >> 56) << (8 * k);
    } else {
      for (int j = 0; j < 8; ++j) bits |= std::uint64_t{flags[8 * k + j]} << (8 * k + j);
    }
  }
  return bits;
}

struct GroupScan {
  std::uint64_t stops;
  unsigned char lineFeeds;  // how many
};

inline GroupScan scanGroup(const char* text) {
  const auto* q = reinterpret_cast<const unsigned char*>(text);
  unsigned char stop[64];
  unsigned char lineFeeds = 0;
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = q[i];
    const unsigned char next = q[i + 1];
    const unsigned char isLineFeed = c == '\n';
    lineFeeds += isLineFeed;
    stop[i] = (isLineFeed & (next != '+') & (next != '\n')) | ((c == '\r') & (next == '\n'));
  }
  return {packFlags(stop), lineFeeds};
}

// The 64 bits of masks from bit offset onwards, the later group's bits
// above the earlier's; the word after the last group is zero.
inline std::uint64_t window(const std::vector<std::uint64_t>& masks, std::size_t offset) {
  const std::size_t group = offset / 64;
  const unsigned shift = offset % 64;
  // Two shifts for the later word, so that a shift of 0 never becomes 64.
  return (masks[group] >> shift) | ((masks[group + 1] << 1) << (63 - shift));
}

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
      lineCounts_(capacity_ / 64 + 2) {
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
      lineCounts_.resize(capacity_ / 64 + 2);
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
    lineCounts_[scanned_ / 64] = scan.lineFeeds;
  }
}

bool StatementReader::findPlainEnd(std::size_t from, std::size_t& lastLineFeed) const {
  // The common case, a statement of less than 64 bytes, in one window;
  // longer ones group by group, as far as the masks go.
  for (std::size_t base = from; base < scanned_; base += 64) {
    if (const std::uint64_t stops = window(stops_, base)) {
      lastLineFeed = base + static_cast<std::size_t>(std::countr_zero(stops));
      const auto* q = reinterpret_cast<const unsigned char*>(block_);
      return q[lastLineFeed] == '\n' && kStatementStarts[q[lastLineFeed + 1]];
    }
  }
  return false;
}

long StatementReader::countLineFeeds(std::size_t from, std::size_t to) const {
  // The groups that were scanned whole from their counts, the bytes at
  // either end one by one.
  long count = 0;
  std::size_t i = from;
  for (; i < to && i % 64 != 0; ++i) count += block_[i] == '\n';
  for (; i + 64 <= to && i + 64 <= scanned_; i += 64) count += lineCounts_[i / 64];
  for (; i < to; ++i) count += block_[i] == '\n';
  return count;
}

long StatementReader::statementLine() const {
  return statementLineKnown_ ? statementLine_ : linesBefore_ + countLineFeeds(countedTo_, start_) + 1;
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
  std::size_t size = 0;  // the statement's text so far
  std::size_t line = 0;  // where the next line starts
  if (primed_) {
    if (!haveNext_) return false;
    start_ += next_;
    std::size_t lastLineFeed;
    if (findPlainEnd(start_, lastLineFeed)) {
      // The statement stands in the block as it is to be handed out, and the
      // next one starts right after it. Its lines are counted when asked for.
      statementLineKnown_ = false;
      size = lastLineFeed + 1 - start_;
      next_ = size;
      return handOut(statement, size);
    }
    // The long way, line by line, counting each line.
    linesBefore_ += countLineFeeds(countedTo_, start_);
    statementLine_ = linesBefore_ + 1;
    statementLineKnown_ = true;
    const std::size_t lf = lineEnd(0);
    takeLine(0, lf, size);
    line = lf + 1;
  } else {
    primed_ = true;  // the priming call: a statement with no first line
  }

  haveNext_ = false;
  for (;;) {
    if (line >= available() && !readMore()) break;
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
      continue;
    }
    if (first == '\n') {
      countLine(false);
      p[size++] = '\n';  // a blank line belongs to the statement before it
      ++line;
      continue;
    }
    // A line that starts with blanks or a carriage return: what follows them
    // decides.
    const std::size_t lf = lineEnd(line);
    p = statementText();
    std::size_t text = line;
    while (text < lf && isBlank(p[text])) ++text;
    const bool crLfOnly = text + 1 == lf && lf < available() && p[text] == '\r';
    if (text == lf || crLfOnly) {
      countLine(crLfOnly);
      p[size++] = '\n';
      line = lf + 1;
    } else if (p[text] == '+') {
      takeLine(text, lf, size);
      line = lf + 1;
    } else {
      haveNext_ = true;
      next_ = text;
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

  return handOut(statement, size);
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
