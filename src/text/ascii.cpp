#include "text/ascii.h"

namespace railfix {

namespace {
bool isTrimmable(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

void trimBlanks(std::string& s) {
  std::size_t end = s.size();
  while (end > 0 && isTrimmable(s[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && isTrimmable(s[begin])) ++begin;
  s.assign(s, begin, end - begin);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

bool prefixEqualsIgnoreCase(std::string_view a, std::string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const bool aEnded = i >= a.size();
    const bool bEnded = i >= b.size();
    if (aEnded || bEnded) return aEnded && bEnded;
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

void toUpperAscii(std::string& s) {
  for (char& c : s) c = upperAscii(c);
}

void toLowerAscii(std::string& s) {
  for (char& c : s) c = lowerAscii(c);
}

}  // namespace railfix
