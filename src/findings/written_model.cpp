#include "findings/written_model.h"

#include <cstddef>

#include "convert/model.h"
#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// The statement's text read as the model converter wrote it, front to back.
class WrittenModelText {
 public:
  explicit WrittenModelText(std::string_view text) : text_(text) {}

  bool take(std::string_view piece) {
    if (text_.substr(at_, piece.size()) != piece) return false;
    at_ += piece.size();
    return true;
  }

  // A word of the first line, one blank after it: Word characters only, in
  // upper case or in lower case as the converter wrote it.
  bool takeHeadWord(bool upper, std::string_view& word) {
    const std::size_t end = text_.find(' ', at_);
    if (end == std::string_view::npos || end == at_) return false;
    word = text_.substr(at_, end - at_);
    for (const char c : word)
      if (classOf(c) != CharClass::Word || c != (upper ? upperAscii(c) : lowerAscii(c))) return false;
    at_ = end + 1;
    return true;
  }

  // Tokens run together up to the next blank (or parenthesis), as the
  // converter writes a parameter or a tolerance's value; how many they are,
  // or -1 for text no token of the converter holds (a quote, brace, bar or
  // comment, none of which it writes inside a run).
  int takeRun(std::string_view& run) {
    const std::size_t start = at_;
    int tokens = 0;
    while (at_ < text_.size() && !isBlank(text_[at_])) {
      const CharClass c = classOf(text_[at_]);
      if (c == CharClass::Word) {
        while (at_ < text_.size() && classOf(text_[at_]) == CharClass::Word) ++at_;
      } else if (c == CharClass::Punct) {
        ++at_;
      } else {
        return -1;
      }
      ++tokens;
    }
    run = text_.substr(start, at_ - start);
    return tokens;
  }

  // " DEV 5%" or " LOT 10%" after the parameter it belongs to. A value "="
  // (of "DEV = =") reads back as the "=" the converter drops.
  bool takeTolerance(bool& readsOtherwise) {
    const std::size_t start = at_;
    std::string_view value;
    if (take(" DEV ") || take(" LOT ")) {
      const int tokens = takeRun(value);
      readsOtherwise = readsOtherwise || value == "=";
      if (tokens == 0 || tokens == 1) return true;
    }
    at_ = start;
    return false;
  }

  // A comment to the end of its line and the continuation mark after it.
  bool takeComment() {
    if (text_.substr(at_, 2) != " ;") return false;
    const std::size_t lineEnd = text_.find('\n', at_);
    if (lineEnd == std::string_view::npos || text_.substr(lineEnd, 2) != "\n+") return false;
    at_ = lineEnd + 2;
    return true;
  }

  // The closing parenthesis on a line of its own after parameters, or right
  // after the opening one, and the end of the statement.
  bool atClose(int parameters) const {
    const std::string_view rest = text_.substr(at_);
    const std::string_view close = parameters > 0 ? "\n+\t)" : ")";
    return rest.starts_with(close) && (rest.size() == close.size() || rest.substr(close.size()) == "\n");
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool startsAsTolerance(std::string_view run) {
  return (run.starts_with("DEV") || run.starts_with("LOT")) &&
         (run.size() == 3 || classOf(run[3]) != CharClass::Word);
}

}  // namespace

// The converter's loop, step by step against the text: tolerances, then a
// comment or the line break that every so many parameters take (none before
// a lone last parameter, where the statement has ended), then the parameter.
// A parameter of other than three tokens that anything follows, or a last
// one of more, reads back as other parameters; a last one of one token
// after its line break reads back without the break, which only a
// statement that goes on after the name is given.
bool isWrittenModelThatReadsOtherwise(std::string_view text) {
  WrittenModelText in(text);
  std::string_view word, type;
  if (!in.takeHeadWord(false, word) || !in.takeHeadWord(true, word) || !in.takeHeadWord(false, type) ||
      !in.take("("))
    return false;
  const int perLine = parametersPerLine(type);
  int written = 0;
  int lastTokens = 3;
  bool lastBroken = false;
  bool regrouped = false;
  for (;;) {
    bool followed = false;
    while (in.takeTolerance(regrouped)) followed = true;
    const bool afterComment = in.takeComment();
    followed = followed || afterComment;
    if (in.atClose(written))
      return regrouped || (followed && lastTokens != 3) || lastTokens > 3 ||
             (!followed && lastBroken && lastTokens == 1);
    regrouped = regrouped || lastTokens != 3;
    const bool lineBreak = !afterComment && written % perLine == 0;
    const bool brokenHere = lineBreak && in.take("\n+");
    std::string_view run;
    if (!in.take("\t")) return false;
    const int tokens = in.takeRun(run);
    if (tokens <= 0 || startsAsTolerance(run)) return false;
    // Without its line break, the one token the statement still held.
    if (lineBreak && !brokenHere && (tokens != 1 || !in.atClose(written + 1))) return false;
    ++written;
    lastTokens = tokens;
    lastBroken = brokenHere;
  }
}

}  // namespace railfix
