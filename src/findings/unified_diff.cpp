#include "findings/unified_diff.h"

#include <utility>

namespace railfix {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// "-12,3": a range of lines as the hunk header writes it; an empty range
// names the line before it.
std::string range(long start, long count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

UnifiedDiff::UnifiedDiff(std::string name, ByteWriter& out, DiffColors colors)
    : name_(std::move(name)), out_(out), colors_(colors) {}

void UnifiedDiff::put(std::string_view text) {
  if (!failed_ && !out_.write(text.data(), text.size())) failed_ = true;
}

void UnifiedDiff::putLine(char tag, const std::string& text) {
  const bool ended = !text.empty() && text.back() == '\n';
  const std::string_view body =
      ended ? std::string_view(text).substr(0, text.size() - 1) : std::string_view(text);
  const char* colour = tag == '-' ? "\x1b[31m" : tag == '+' ? "\x1b[32m" : nullptr;
  if (colors_.on && colour != nullptr) put(colour);
  put(std::string_view(&tag, 1));
  put(body);
  if (colors_.on && colour != nullptr) put(kReset);
  put("\n");
  if (!ended) put("\\ No newline at end of file\n");
}

void UnifiedDiff::closeHunk(std::size_t trailing) {
  for (std::size_t i = 0; i < trailing && i < trailing_.size(); ++i) hunk_.push_back({' ', trailing_[i]});
  long oldCount = 0;
  long newCount = 0;
  for (const Line& line : hunk_) {
    if (line.tag != '+') ++oldCount;
    if (line.tag != '-') ++newCount;
  }
  if (!headerWritten_) {
    if (colors_.on) put("\x1b[1m");
    put("--- " + name_ + "\n+++ " + name_ + "\n");
    if (colors_.on) put(kReset);
    headerWritten_ = true;
  }
  const std::string header = "@@ -" + range(hunkOld_, oldCount) + " +" + range(hunkNew_, newCount) + " @@";
  if (colors_.on) put("\x1b[36m");
  put(header);
  if (colors_.on) put(kReset);
  put("\n");
  for (const Line& line : hunk_) putLine(line.tag, line.text);
  hunk_.clear();
  inHunk_ = false;
}

void UnifiedDiff::equal(const std::string& line) {
  if (inHunk_) {
    trailing_.push_back(line);
    // No change within twice the context joins the hunk any more: it ends
    // with the context, and the last lines are the next one's.
    if (trailing_.size() > 2 * kContext) {
      closeHunk(kContext);
      before_.assign(trailing_.end() - static_cast<long>(kContext), trailing_.end());
      trailing_.clear();
    }
  } else {
    before_.push_back(line);
    if (before_.size() > kContext) before_.pop_front();
  }
  ++oldLine_;
  ++newLine_;
}

void UnifiedDiff::change(const std::vector<std::string>& oldLines, std::size_t oldFrom, std::size_t oldTo,
                         const std::vector<std::string>& newLines, std::size_t newFrom, std::size_t newTo) {
  if (oldFrom == oldTo && newFrom == newTo) return;
  if (!inHunk_) {
    inHunk_ = true;
    hunkOld_ = oldLine_ - static_cast<long>(before_.size());
    hunkNew_ = newLine_ - static_cast<long>(before_.size());
    for (const std::string& line : before_) hunk_.push_back({' ', line});
    before_.clear();
  } else {
    for (const std::string& line : trailing_) hunk_.push_back({' ', line});
    trailing_.clear();
  }
  for (std::size_t i = oldFrom; i < oldTo; ++i) hunk_.push_back({'-', oldLines[i]});
  for (std::size_t i = newFrom; i < newTo; ++i) hunk_.push_back({'+', newLines[i]});
  oldLine_ += static_cast<long>(oldTo - oldFrom);
  newLine_ += static_cast<long>(newTo - newFrom);
}

void UnifiedDiff::segment(const std::vector<std::string>& oldLines,
                          const std::vector<std::string>& newLines) {
  // The lines both begin and end with are context; what is between them
  // changed.
  std::size_t head = 0;
  while (head < oldLines.size() && head < newLines.size() && oldLines[head] == newLines[head]) ++head;
  std::size_t tail = 0;
  while (tail < oldLines.size() - head && tail < newLines.size() - head &&
         oldLines[oldLines.size() - 1 - tail] == newLines[newLines.size() - 1 - tail])
    ++tail;
  for (std::size_t i = 0; i < head; ++i) equal(oldLines[i]);
  change(oldLines, head, oldLines.size() - tail, newLines, head, newLines.size() - tail);
  for (std::size_t i = oldLines.size() - tail; i < oldLines.size(); ++i) equal(oldLines[i]);
}

bool UnifiedDiff::finish() {
  if (inHunk_) {
    closeHunk(kContext);
    trailing_.clear();
  }
  return !failed_;
}

}  // namespace railfix
