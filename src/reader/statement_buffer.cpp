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

// Takes the token at pos of the statement p[0, n), which is NUL-terminated,
// and moves pos past it; a comment token is told to watcher, when set.
// Inline into both cursors: it is the hot path, and the watcher is looked at
// only on the rare path of quotes, braces, bars and comments.
[[gnu::always_inline]] inline std::string_view takeToken(const char* p, std::size_t n, std::size_t& pos,
                                                         CommentWatcher* watcher) {
  // The scans below need no bounds test: the statement ends in a NUL, and NUL
  // is a Punct character, so every Blank or Word scan stops at the end at the
  // latest, and a NUL inside the statement stops it just as the class says.
  std::size_t i = pos;
  while (isBlank(p[i])) ++i;

  const std::size_t start = i;
  switch (classOf(p[i])) {
    case CharClass::Word:
      do ++i;
      while (classOf(p[i]) == CharClass::Word);
      break;
    case CharClass::Punct:
      if (i >= n) {  // the terminator: the statement is used up
        pos = n;
        return {};
      }
      ++i;
      break;
    default:
      pos = n;  // where an unterminated expression leaves the cursor
      i = expressionEnd(p, start, n);
      if (watcher != nullptr && classOf(p[start]) == CharClass::Comment) watcher->commentTaken();
      break;
  }
  const std::string_view token(p + start, i - start);

  // Skip what follows, and with it every continuation mark: a "+" right after
  // a line feed only says the statement goes on.
  while (isBlank(p[i])) {
    i += (p[i] == '\n' && p[i + 1] == '+') ? 2 : 1;
  }
  pos = i;
  return token;
}

}  // namespace

StatementBuffer::StatementBuffer(std::string_view text)
    : own_(new char[text.size() + 1 + kStatementPadding]()) {
  if (!text.empty()) std::memcpy(own_.get(), text.data(), text.size());
  view(own_.get(), text.size());
}

std::string_view StatementBuffer::nextToken() { return takeToken(text_, size_, pos_, commentWatcher_); }

std::string_view TokenCursor::nextToken() { return takeToken(text_, size_, pos_, nullptr); }

}  // namespace railfix
