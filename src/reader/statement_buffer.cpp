#include "reader/statement_buffer.h"

#include <cstring>

#include "reader/char_class.h"

namespace railfix {

namespace {

// The end of a token that opens at p[start] with a quote, brace, bar or
// comment character: the position just past the character that closes it,
// or, for a comment, the line feed that ends it (or the statement's end).
// Classes are matched, not characters: a "{" is closed by the next "{" or
// "}". Throws UnterminatedExpression when nothing closes it. Kept out of
// line: words and single characters make up nearly every token.
[[gnu::noinline]] std::size_t expressionEnd(const char* p, std::size_t start, std::size_t n) {
  const CharClass open = classOf(p[start]);
  const std::size_t i = start + 1;
  if (open == CharClass::Comment) {
    const void* lf = std::memchr(p + i, '\n', n - i);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
  }
  if (open == CharClass::Quote || open == CharClass::Bar) {
    const char wanted = open == CharClass::Quote ? '"' : '|';
    const void* hit = std::memchr(p + i, wanted, n - i);
    if (hit) return static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1;
  } else {
    for (std::size_t j = i; j < n; ++j) {
      if (classOf(p[j]) == open) return j + 1;
    }
  }
  throw UnterminatedExpression{};
}

}  // namespace

std::string_view takeRareToken(const char* p, std::size_t n, std::size_t start, std::size_t& pos,
                               CommentWatcher* watcher) {
  if (start >= n) {  // the terminator: the statement is used up
    pos = n;
    return std::string_view(p + n, 0);
  }
  pos = n;  // where an unterminated expression leaves the cursor
  const std::size_t end = expressionEnd(p, start, n);
  if (watcher != nullptr && classOf(p[start]) == CharClass::Comment) watcher->commentTaken();
  pos = skipTokenGap(p, end);
  return std::string_view(p + start, end - start);
}

// Out of line: a statement enters a new block once or twice, and the
// converters that take its tokens keep a small body.
void TokenCursor::classify(std::size_t block) {
  // Only as far as the NUL at the end: no run goes past it.
  // A "+" at the block's first byte is a continuation mark when the
  // block before ends in a line feed; the statement's first byte has none
  // before it.
  const std::size_t at = block * 64;
  const bool lineFeedBefore = at > 0 && text_[at - 1] == '\n';
  masks_ = classifyBlock(text_ + at, size_ - at < 63 ? size_ - at : 63, lineFeedBefore);
  block_ = block;
}

StatementBuffer::StatementBuffer(std::string_view text)
    : own_(new char[text.size() + 1 + kStatementPadding]()) {
  if (!text.empty()) std::memcpy(own_.get(), text.data(), text.size());
  view(own_.get(), text.size());
}

}  // namespace railfix
