#pragma once
// The line that shows, on a terminal, how far a long batch run has come:
// rewritten in place with a carriage return, and wiped before any other text
// is written to the same terminal, so that the report stays clean.

#include <chrono>
#include <cstddef>
#include <string>

#include "files/file_system.h"

namespace railfix {

class ProgressLine {
 public:
  // Shown on terminal when it is one and more than a few dozen files are in
  // work; otherwise every call does nothing.
  ProgressLine(FileSystem& fs, FileHandle terminal, std::size_t total);

  // At most ten times a second, and always for the last file.
  void show(std::size_t done);
  // Wipes the line (before other text, and at the end).
  void clear();

 private:
  void put(const std::string& text);

  FileSystem& fs_;
  FileHandle terminal_;
  std::size_t total_;
  bool enabled_;
  std::size_t width_ = 0;  // of the text on the line now
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace railfix
