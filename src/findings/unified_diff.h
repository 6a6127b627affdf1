#pragma once
// A unified diff of a file and its conversion, written as it goes: the
// caller hands over the two texts in aligned segments (a run of the file's
// lines and the lines that replace them, one statement's worth at a time),
// and the diff writes each hunk, with three lines of context, once no later
// change can join it. It holds the last three equal lines and the hunk being
// built: the changed statements in it and the context between them. Lines
// are kept as they are, their CR LF or LF included; a last line without a
// line end is followed by "\ No newline at end of file", as diff and patch
// have it. Nothing here reads a file.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "text/output_sink.h"

namespace railfix {

struct DiffColors {
  bool on = false;  // ANSI colours for a terminal: headers bold, hunks cyan, - red, + green
};

class UnifiedDiff {
 public:
  static constexpr std::size_t kContext = 3;

  // name: written after "--- " and "+++ ", before the first hunk.
  UnifiedDiff(std::string name, ByteWriter& out, DiffColors colors = {});

  // The next oldLines of the file are replaced by newLines (each with its
  // line end, if it has one); equal runs are context.
  void segment(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);
  // After the last segment. false when a write failed.
  bool finish();

  // Whether any hunk was written.
  bool changed() const { return headerWritten_; }

 private:
  struct Line {
    char tag;  // ' ', '-', '+'
    std::string text;
  };
  void equal(const std::string& line);
  void change(const std::vector<std::string>& oldLines, std::size_t oldFrom, std::size_t oldTo,
              const std::vector<std::string>& newLines, std::size_t newFrom, std::size_t newTo);
  void closeHunk(std::size_t trailing);
  void put(std::string_view text);
  void putLine(char tag, const std::string& text);

  std::string name_;
  ByteWriter& out_;
  DiffColors colors_;
  bool failed_ = false;
  bool headerWritten_ = false;
  long oldLine_ = 1;  // the next line of each side
  long newLine_ = 1;
  std::deque<std::string> before_;  // equal lines not in a hunk, at most kContext
  bool inHunk_ = false;
  long hunkOld_ = 0, hunkNew_ = 0;  // where the hunk starts
  std::vector<Line> hunk_;
  std::vector<std::string> trailing_;  // equal lines after the hunk's last change
};

}  // namespace railfix
