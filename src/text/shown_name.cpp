#include "text/shown_name.h"

namespace railfix {

namespace {

// A byte that never asks for quotes. A backslash does not (it separates
// names on Windows, and splits no line), but is escaped in a quoted name.
bool plainByte(unsigned char c) { return c >= 0x20 && c != 0x7f && c != '"'; }

// The escape of a byte, as C and git write it.
void appendEscaped(std::string& out, unsigned char c) {
  out += '\\';
  switch (c) {
    case '\a':
      out += 'a';
      return;
    case '\b':
      out += 'b';
      return;
    case '\t':
      out += 't';
      return;
    case '\n':
      out += 'n';
      return;
    case '\v':
      out += 'v';
      return;
    case '\f':
      out += 'f';
      return;
    case '\r':
      out += 'r';
      return;
    case '"':
      out += '"';
      return;
    case '\\':
      out += '\\';
      return;
    default:
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
  }
}

// A C1 control (U+0080 to U+009F, among them the one-byte escape that
// begins a terminal's command): UTF-8, but no more plain than a control of
// ASCII, so its bytes are escaped.
bool c1Control(std::string_view text) {
  return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
         static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x9F;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, which rules out overlong forms and surrogates
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool needsQuoting(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (c < 0x80) {
      if (!plainByte(c)) return true;
      ++at;
      continue;
    }
    const std::size_t length = utf8SequenceLength(name.substr(at));
    if (length == 0 || c1Control(name.substr(at))) return true;
    at += length;
  }
  return false;
}

std::string shownName(std::string_view name) {
  if (!needsQuoting(name)) return std::string(name);
  std::string out = "\"";
  for (std::size_t at = 0; at < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    const std::size_t length = c < 0x80                     ? 1
                               : c1Control(name.substr(at)) ? 0
                                                            : utf8SequenceLength(name.substr(at));
    if (c < 0x80 && plainByte(c) && c != '\\') {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && length > 0) {
      out.append(name.substr(at, length));
    } else {
      appendEscaped(out, c);
    }
    at += length == 0 ? 1 : length;
  }
  out += '"';
  return out;
}

}  // namespace railfix
