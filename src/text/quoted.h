#pragma once
// A name as the messages show it, between quote marks: 'FILE' in the
// batch modes, as GNU tools write it, and "FILE" in the interactive mode, as
// its messages always have.

#include <string>
#include <string_view>

namespace railfix {

inline std::string quotedWith(char mark, std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += mark;
  text += name;
  text += mark;
  return text;
}

inline std::string singleQuoted(std::string_view name) { return quotedWith('\'', name); }
inline std::string doubleQuoted(std::string_view name) { return quotedWith('"', name); }

}  // namespace railfix
