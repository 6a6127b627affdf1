#pragma once
// Which files need a person after a mode has had its say, and why: the
// files --quiet lists, and the page marks and counts. Each with its words.

#include <string_view>

#include "verdict/file_result.h"

namespace railfix {

enum class FileAttention {
  None,     // nothing left for a person
  Failed,   // it could not be read or converted
  Refused,  // left untouched until a person decides (its kind, --force, a backup in the way)
  Mend,     // markers, warnings or interface subcircuits to finish by hand
  Note,     // a note on what was done that a person must read
};

FileAttention attentionOf(const FileResult& result);

// Whether the file waits for its kind to be chosen (-l or --circuit, or on
// the page its kind) before it converts.
bool waitsForKind(const FileResult& result);

// The attention's name, for a style ("failed", "refused", "mend", "note";
// empty for none), and its words ("markers to mend").
std::string_view attentionName(FileAttention attention);
std::string_view attentionWords(FileAttention attention);

}  // namespace railfix
