#pragma once
// Text helpers shared by the reader and the converters. They know ASCII
// letters only: every other byte value is left alone and compares as itself,
// so 8-bit text in old netlists passes through untouched.

#include <cstddef>
#include <string>
#include <string_view>

namespace railfix {

constexpr char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes leading and trailing spaces, tabs and line feeds. Carriage returns
// stay: they are data, not blanks.
void trimBlanks(std::string& s);

// The two comparisons are inline: they are asked for every statement and
// many tokens, mostly against a literal.

// Same length and equal after mapping a-z to A-Z.
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

// Compares the first n characters ignoring case. When either string ends
// before n characters have matched, the two match only if both end at the
// same place: ".end" matches ".END" over 4, ".ENDS" matches ".END" over 4,
// but ".END" does not match ".ENDS" over 5.
inline bool prefixEqualsIgnoreCase(std::string_view a, std::string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const bool aEnded = i >= a.size();
    const bool bEnded = i >= b.size();
    if (aEnded || bEnded) return aEnded && bEnded;
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

void toUpperAscii(std::string& s);
void toLowerAscii(std::string& s);

}  // namespace railfix
