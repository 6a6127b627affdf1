#pragma once
// A file name as a report or a diff header shows it: as it is, or, when it
// holds a control character (of ASCII, or C1), a double quote mark, or bytes that are no
// UTF-8, between double quotes with those and any backslash written as C
// escapes (\n, \t, \", \\, and \ooo in octal for the other bytes), the way
// git quotes paths (core.quotePath off: UTF-8 beyond ASCII stays as it is;
// a backslash alone, a separator on Windows, asks for no quotes). So a name never
// splits a line, moves the terminal's cursor or hides behind an escape
// sequence, and patch and git apply read the quoted name in a diff's
// "---" and "+++" lines as the name itself.

#include <string>
#include <string_view>

namespace railfix {

// Whether name is shown quoted.
bool needsQuoting(std::string_view name);

// "\"a\\nb.cir\"" for a\nb.cir; the name itself where none is needed.
std::string shownName(std::string_view name);

// The length of the UTF-8 sequence at text's start, or 0 where the bytes
// there are none (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view text);

}  // namespace railfix
