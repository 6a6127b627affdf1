/*
 * Turns one FILE word into the names it stands for. A word that starts with "@" and goes on is
 * read whole as a list, decoded to UTF-8 and split into lines; other words go through wildcard
 * expansion. Failures travel up as text: namesInList returns the end of a sentence, and
 * expandFileOperand puts the list's name before it.
 */
#include "modes/batch/file_operands.h"

#include <utility>

#include "files/platform.h"
#include "files/wildcards.h"
#include "modes/quoted.h"
#include "text/shown_name.h"
#include "text/unicode.h"

namespace railfix {

namespace {

// The whole content of a list, read through the file system.
Result<std::string> readList(FileSystem& fs, const std::string& name) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return file.error();
  std::string bytes;
  char block[16384];
  for (;;) {
    const Result<std::size_t> got = fs.read(*file, block, sizeof block);
    if (!got) {
      (void)fs.close(*file);
      return got.error();
    }
    if (*got == 0) break;
    bytes.append(block, *got);
  }
  // A close that fails counts as a failed read, though the bytes are all there.
  if (const Result<> closed = fs.close(*file); !closed) return closed.error();
  return bytes;
}

// Steps from sequence to sequence, where a length of 0 marks bytes that form none. Empty text
// passes.
bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

Result<std::vector<std::string>, std::string> namesInList(std::string_view bytes) {
  // Holds the decoded bytes that the view is pointed at below, so it must live as long as the loop
  // over the lines.
  std::string text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = utf8FromUtf16le(bytes.substr(2));
    bytes = text;
  } else if (bytes.starts_with("\xFE\xFF")) {
    // UTF-16BE: each unit's bytes the other way round.
    std::string swapped(bytes.substr(2));
    // An odd byte at the end has no partner and stays where it is.
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    text = utf8FromUtf16le(swapped);
    bytes = text;
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  // No name holds a NUL; UTF-16 read as bytes holds one in every other.
  if (bytes.find('\0') != std::string_view::npos)
    return std::string(
        "holds NUL bytes, as UTF-16 without a byte order mark does; save it as UTF-8, or as "
        "UTF-16 with a byte order mark");
  std::vector<std::string> names;
  long lineNumber = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (namesAreUnicode() && !isUtf8(line)) {
      return "is not UTF-8 on line " + std::to_string(lineNumber) +
             " (a code page's bytes?); write it after chcp 65001, or save it as UTF-8";
    }
    names.emplace_back(line);
  }
  return names;
}

Result<std::vector<std::string>, std::string> expandFileOperand(const std::string& word, FileSystem& fs) {
  // A lone "@" names no list and goes on as an ordinary word.
  if (word.size() > 1 && word[0] == '@') {
    const std::string list = word.substr(1);
    const Result<std::string> bytes = readList(fs, list);
    if (!bytes) return "cannot read the list of files " + singleQuoted(list) + ": " + bytes.error().message();
    Result<std::vector<std::string>, std::string> names = namesInList(*bytes);
    if (!names) return "the list of files " + singleQuoted(list) + " " + names.error();
    return names;
  }
  std::vector<std::string> names;
  // A word that is not expanded stands for itself, so a name without wildcards passes through here
  // unchanged.
  if (!expandWildcards(word, names)) names.push_back(word);
  return names;
}

}  // namespace railfix
