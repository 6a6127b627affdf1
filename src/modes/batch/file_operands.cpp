#include "modes/batch/file_operands.h"

#include "files/wildcards.h"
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
  if (const Result<> closed = fs.close(*file); !closed) return closed.error();
  return bytes;
}

}  // namespace

std::vector<std::string> namesInList(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = utf8FromUtf16le(bytes.substr(2));
    bytes = text;
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  std::vector<std::string> names;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

Result<std::vector<std::string>, std::string> expandFileOperand(const std::string& word, FileSystem& fs) {
  if (word.size() > 1 && word[0] == '@') {
    const std::string list = word.substr(1);
    const Result<std::string> bytes = readList(fs, list);
    if (!bytes) return "cannot read the list of files '" + list + "': " + bytes.error().message();
    return namesInList(*bytes);
  }
  std::vector<std::string> names;
  if (!expandWildcards(word, names)) names.push_back(word);
  return names;
}

}  // namespace railfix
