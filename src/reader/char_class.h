#pragma once
// The character classes that decide what a token is. Every byte value has a
// class; bytes 128-255, carriage returns and NUL bytes are ordinary Punct
// characters, so old 8-bit files are data like any other.

#include <array>
#include <cstdint>
#include <string_view>

namespace railfix {

enum class CharClass : std::uint8_t {
  Blank,    // space, tab, line feed, "(", ")", ",": they only separate tokens
  Word,     // letters, digits and . $ _ - / + ' %
  Punct,    // every other byte: a token of one character
  Quote,    // the double quote
  Brace,    // "{" and "}"
  Bar,      // "|"
  Comment,  // ";" up to the end of the line
};

using CharClassTable = std::array<CharClass, 256>;

// Builds the table; the order matters only in that later classes override
// the Punct default.
constexpr CharClassTable initCharClasses() {
  CharClassTable table{};
  for (auto& entry : table) entry = CharClass::Punct;
  for (unsigned char c : {' ', '\t', '\n', '(', ')', ','}) table[c] = CharClass::Blank;
  table[static_cast<unsigned char>('"')] = CharClass::Quote;
  table[static_cast<unsigned char>('{')] = CharClass::Brace;
  table[static_cast<unsigned char>('}')] = CharClass::Brace;
  table[static_cast<unsigned char>('|')] = CharClass::Bar;
  for (unsigned char c = '0'; c <= '9'; ++c) table[c] = CharClass::Word;
  for (unsigned char c = 'A'; c <= 'Z'; ++c) table[c] = CharClass::Word;
  for (unsigned char c = 'a'; c <= 'z'; ++c) table[c] = CharClass::Word;
  for (unsigned char c : {'.', '$', '_', '-', '/', '+', '\'', '%'}) table[c] = CharClass::Word;
  table[static_cast<unsigned char>(';')] = CharClass::Comment;
  return table;
}

inline constexpr CharClassTable kCharClasses = initCharClasses();

inline CharClass classOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
inline bool isBlank(char c) { return classOf(c) == CharClass::Blank; }
// A comment token: one that begins with ";".
inline bool isCommentToken(std::string_view token) {
  return !token.empty() && classOf(token[0]) == CharClass::Comment;
}

}  // namespace railfix
