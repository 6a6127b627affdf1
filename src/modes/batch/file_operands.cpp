#include "modes/batch/file_operands.h"

#include <cstring>

#include "files/wildcards.h"
#include "text/unicode.h"

namespace railfix {

namespace {

// The whole content of a list, read through the file system.
int readList(FileSystem& fs, const std::string& name, std::string& bytes) {
  int fd = -1;
  if (const int error = fs.openForReading(name, fd); error != 0) return error;
  char block[16384];
  for (;;) {
    std::size_t got = 0;
    if (const int error = fs.read(fd, block, sizeof block, got); error != 0) {
      fs.close(fd);
      return error;
    }
    if (got == 0) break;
    bytes.append(block, got);
  }
  return fs.close(fd);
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

bool expandFileOperand(const std::string& word, FileSystem& fs, std::vector<std::string>& names,
                       std::string& error) {
  if (word.size() > 1 && word[0] == '@') {
    const std::string list = word.substr(1);
    std::string bytes;
    if (const int failure = readList(fs, list, bytes); failure != 0) {
      error = "cannot read the list of files '" + list + "': " + std::strerror(failure);
      return false;
    }
    for (std::string& name : namesInList(bytes)) names.push_back(std::move(name));
    return true;
  }
  if (!expandWildcards(word, names)) names.push_back(word);
  return true;
}

}  // namespace railfix
