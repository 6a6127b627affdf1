#include "reader/statement_buffer.h"

#include <cstring>

#include "reader/char_class.h"

namespace railfix {

namespace {

// Position just past the character that closes an expression opened by a
// character of class open, searching from i; npos when there is none. Classes
// are matched, not characters: a "{" is closed by the next "{" or "}".
std::size_t findClosing(const char* p, std::size_t i, std::size_t n, CharClass open) {
  if (open == CharClass::Quote || open == CharClass::Bar) {
    const char wanted = open == CharClass::Quote ? '"' : '|';
    const void* hit = std::memchr(p + i, wanted, n - i);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) + 1 : std::string_view::npos;
  }
  for (; i < n; ++i) {
    if (classOf(p[i]) == open) return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view StatementBuffer::nextToken() {
  // The scans below need no bounds test: a std::string ends in a NUL, and NUL
  // is a Punct character, so every Blank or Word scan stops at the end at the
  // latest, and a NUL inside the statement stops it just as the class says.
  const char* p = text_.c_str();
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  while (isBlank(p[i])) ++i;
  if (i >= n) {
    pos_ = n;
    return {};
  }

  const std::size_t start = i;
  const CharClass kind = classOf(p[i]);
  ++i;
  switch (kind) {
    case CharClass::Punct:
    case CharClass::Blank:
      break;
    case CharClass::Quote:
    case CharClass::Brace:
    case CharClass::Bar:
      i = findClosing(p, i, n, kind);
      if (i == std::string_view::npos) {
        pos_ = n;
        throw UnterminatedExpression{};
      }
      break;
    case CharClass::Comment: {
      // A comment runs to the end of its line; the line feed is not part of it.
      const void* lf = std::memchr(p + i, '\n', n - i);
      i = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
      break;
    }
    case CharClass::Word:
      while (classOf(p[i]) == CharClass::Word) ++i;
      break;
  }
  const std::string_view token(p + start, i - start);

  // Skip what follows, and with it every continuation mark: a "+" right after
  // a line feed only says the statement goes on.
  while (isBlank(p[i])) {
    i += (p[i] == '\n' && p[i + 1] == '+') ? 2 : 1;
  }
  pos_ = i;
  return token;
}

}  // namespace railfix
