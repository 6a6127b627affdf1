/*
 * Edits strings in place: one pass narrows both ends, the others map each byte through the
 * header's ASCII functions.
 */
#include "text/ascii.h"

namespace railfix {

namespace {
bool isTrimmable(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

void trimBlanks(std::string& s) {
  std::size_t end = s.size();
  while (end > 0 && isTrimmable(s[end - 1])) --end;
  // The end is found first, so for " \n" it is 0 and this scan stops at once, leaving an empty
  // string.
  std::size_t begin = 0;
  while (begin < end && isTrimmable(s[begin])) ++begin;
  s.assign(s, begin, end - begin);
}

void toUpperAscii(std::string& s) {
  for (char& c : s) c = upperAscii(c);
}

void toLowerAscii(std::string& s) {
  for (char& c : s) c = lowerAscii(c);
}

}  // namespace railfix
