#pragma once
// A unified diff of a file and its conversion, written as it goes: the
// caller hands over the two texts in aligned segments (a run of the file's
// lines and the lines that replace them, one statement's worth at a time),
// and the diff writes each hunk, with three lines of context. A hunk's
// header counts its lines before the first of them, and a hunk whose
// changes run together may be the whole file: so the texts are handed over
// twice. The first time the diff only plans (plan(): where each hunk longer
// than the diff holds starts and how many lines of each side it holds);
// the second time, given that plan, it writes the lines of such a hunk as
// they come, and holds a shorter one until its end. Either holds only the
// last three equal lines, the context after a hunk's last change and at
// most heldBytes of a hunk; the plan, a few numbers for each long hunk.
// Lines are kept as they are, their CR LF or LF included; a last line
// without a line end is followed by "\ No newline at end of file", as diff
// and patch have it. Nothing here reads a file.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "text/output_sink.h"

namespace railfix {

struct DiffColors {
  bool on = false;  // ANSI colours for a terminal: headers bold, hunks cyan, - red, + green
};

// Where a hunk starts on each side, and how many lines of each it holds.
struct HunkRange {
  long oldStart = 0, oldCount = 0;
  long newStart = 0, newCount = 0;
  friend bool operator==(const HunkRange&, const HunkRange&) = default;
};

// What the first pass found: the long hunks, and a digest of every hunk's
// range, which the second pass must find again.
struct DiffPlan {
  std::vector<HunkRange> longHunks;
  std::uint64_t hunks = 0;
  std::uint64_t digest = 0;
  friend bool operator==(const DiffPlan&, const DiffPlan&) = default;
};

class UnifiedDiff {
 public:
  static constexpr std::size_t kContext = 3;
  // A hunk whose lines take more bytes than this is long.
  static constexpr std::size_t kHeldBytes = 1 << 16;

  // name: written after "--- " and "+++ ", before the first hunk. Without
  // a plan the diff plans, and writes nothing.
  UnifiedDiff(std::string name, ByteWriter& out, DiffColors colors = {}, const DiffPlan* plan = nullptr,
              std::size_t heldBytes = kHeldBytes);

  // The next oldLines of the file are replaced by newLines (each with its
  // line end, if it has one); equal runs are context.
  void segment(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);
  // After the last segment. false when a write failed, or when the texts
  // did not give the hunks of the plan (they changed between the passes).
  bool finish();

  // Planning: what was found.
  const DiffPlan& plan() const { return found_; }
  // Whether any hunk was found (planning) or written.
  bool changed() const { return found_.hunks > 0; }

 private:
  void equal(const std::string& line);
  void change(const std::vector<std::string>& oldLines, std::size_t oldFrom, std::size_t oldTo,
              const std::vector<std::string>& newLines, std::size_t newFrom, std::size_t newTo);
  void openHunk();
  void closeHunk(std::size_t trailing);
  // A line of the hunk in work: counted, and written when there is a plan.
  void add(char tag, const std::string& text);
  void putHeader(const HunkRange& hunk);
  void emit(std::string_view text);
  void put(std::string_view text);
  void putLine(char tag, const std::string& text);

  std::string name_;
  ByteWriter& out_;
  DiffColors colors_;
  const DiffPlan* plan_;
  const std::size_t heldBytes_;
  bool failed_ = false;
  bool headerWritten_ = false;
  long oldLine_ = 1;  // the next line of each side
  long newLine_ = 1;
  std::deque<std::string> before_;  // equal lines not in a hunk, at most kContext
  bool inHunk_ = false;
  HunkRange hunk_;             // the hunk in work, its lines counted so far
  std::size_t hunkBytes_ = 0;  // of its lines
  bool holding_ = false;       // a short hunk, written at its end
  std::string held_;           // its lines, as they will be written
  DiffPlan found_;
  std::vector<std::string> trailing_;  // equal lines after the hunk's last change
};

}  // namespace railfix
