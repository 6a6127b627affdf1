#pragma once
// UTF-16 text turned into UTF-8, the encoding of every name inside railfix.

#include <string>
#include <string_view>

namespace railfix {

// bytes: UTF-16 code units, low byte first (an odd last byte is dropped). A
// surrogate without its partner becomes U+FFFD.
std::string utf8FromUtf16le(std::string_view bytes);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace railfix
