#pragma once
// A name as the messages show it, between quote marks: 'FILE' in the
// batch modes, as GNU tools write it, and "FILE" in the interactive mode, as
// its messages always have. A name that holds a control character, a quote
// mark or bytes that are no UTF-8 is shown C-quoted instead (shown_name.h),
// so that no name splits a message's line or writes to the terminal.

#include <string>
#include <string_view>

#include "text/shown_name.h"

namespace railfix {

inline std::string quotedWith(char mark, std::string_view name) {
  if (needsQuoting(name)) return shownName(name);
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
