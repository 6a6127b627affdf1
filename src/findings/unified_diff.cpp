/*
 * Turns aligned runs of old and new lines into unified diff hunks, in two passes over the same
 * texts. segment() splits each pair into equal lines and one change; change() opens a hunk or
 * extends the open one, and equal() closes it once enough equal lines follow. Without a plan,
 * add() only counts, and closeHunk() records the long hunks and the digest. With one, lines pass
 * through put() into held_ or straight to the writer. failed_ is never reset: once set, nothing
 * more is written and finish() returns false.
 */
#include "findings/unified_diff.h"

#include <cstdint>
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

// Folds a hunk's range into the digest of a plan.
std::uint64_t digestWith(std::uint64_t digest, const HunkRange& hunk) {
  // Multiplying after each xor makes the digest depend on the order of the values, not just on
  // which ones occur.
  for (const long value : {hunk.oldStart, hunk.oldCount, hunk.newStart, hunk.newCount})
    digest = (digest ^ static_cast<std::uint64_t>(value)) * 1099511628211ull;
  return digest;
}

}  // namespace

UnifiedDiff::UnifiedDiff(std::string name, ByteWriter& out, DiffColors colors, const DiffPlan* plan,
                         std::size_t heldBytes)
    : name_(std::move(name)), out_(out), colors_(colors), plan_(plan), heldBytes_(heldBytes) {}

void UnifiedDiff::emit(std::string_view text) {
  if (!failed_ && !out_.write(text.data(), text.size())) failed_ = true;
}

void UnifiedDiff::put(std::string_view text) {
  // A held hunk's header needs the final counts, so its lines wait in held_ until closeHunk() has
  // written it.
  if (holding_) {
    held_.append(text);
  } else {
    emit(text);
  }
}

void UnifiedDiff::putLine(char tag, const std::string& text) {
  // The line feed is split off so that the colour reset comes before it; a carriage return stays
  // in the body.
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

void UnifiedDiff::putHeader(const HunkRange& hunk) {
  if (!headerWritten_) {
    if (colors_.on) emit("\x1b[1m");
    emit("--- " + name_ + "\n+++ " + name_ + "\n");
    if (colors_.on) emit(kReset);
    headerWritten_ = true;
  }
  const std::string header =
      "@@ -" + range(hunk.oldStart, hunk.oldCount) + " +" + range(hunk.newStart, hunk.newCount) + " @@";
  if (colors_.on) emit("\x1b[36m");
  emit(header);
  if (colors_.on) emit(kReset);
  emit("\n");
}

void UnifiedDiff::add(char tag, const std::string& text) {
  // A context line has the tag ' ' and so counts on both sides.
  if (tag != '+') ++hunk_.oldCount;
  if (tag != '-') ++hunk_.newCount;
  // One byte more for the tag. Colours are left out, so a hunk measures the same in both passes.
  hunkBytes_ += text.size() + 1;
  if (plan_ == nullptr || failed_) return;
  if (holding_ && hunkBytes_ > heldBytes_) {
    // Planned short, it grew long: the texts changed since.
    failed_ = true;
    held_.clear();
    return;
  }
  putLine(tag, text);
}

void UnifiedDiff::openHunk() {
  inHunk_ = true;
  hunk_ = HunkRange{oldLine_ - static_cast<long>(before_.size()), 0,
                    newLine_ - static_cast<long>(before_.size()), 0};
  hunkBytes_ = 0;
  holding_ = false;
  if (plan_ == nullptr) return;
  // A long hunk of the plan is written as it comes, under its planned
  // header; any other is short, held until its end. A long one the texts
  // passed by is no diff to write.
  const std::size_t next = found_.longHunks.size();
  // closeHunk() adds each finished long hunk to found_, so its size is the index of the next
  // planned one.
  if (next < plan_->longHunks.size()) {
    const HunkRange& planned = plan_->longHunks[next];
    if (planned.oldStart <= hunk_.oldStart || planned.newStart <= hunk_.newStart) {
      if (planned.oldStart != hunk_.oldStart || planned.newStart != hunk_.newStart) {
        failed_ = true;
        return;
      }
      putHeader(planned);
      return;
    }
  }
  holding_ = true;
}

void UnifiedDiff::closeHunk(std::size_t trailing) {
  // At the end of the file fewer equal lines than the context may be left. The caller clears
  // trailing_ afterwards, as it is still read here.
  for (std::size_t i = 0; i < trailing && i < trailing_.size(); ++i) add(' ', trailing_[i]);
  inHunk_ = false;
  ++found_.hunks;
  found_.digest = digestWith(found_.digest, hunk_);
  if (plan_ == nullptr) {
    if (hunkBytes_ > heldBytes_) found_.longHunks.push_back(hunk_);
    return;
  }
  if (holding_) {
    holding_ = false;
    putHeader(hunk_);
    emit(held_);
    held_.clear();
    return;
  }
  // The planned header is already written, so the lines that followed must add up to exactly its
  // counts.
  const std::size_t next = found_.longHunks.size();
  if (next >= plan_->longHunks.size() || plan_->longHunks[next] != hunk_) failed_ = true;
  found_.longHunks.push_back(hunk_);
}

void UnifiedDiff::equal(const std::string& line) {
  if (inHunk_) {
    trailing_.push_back(line);
    // No change within twice the context joins the hunk any more: it ends
    // with the context, and the last lines are the next one's.
    if (trailing_.size() > 2 * kContext) {
      // Six equal lines between two changes still join them in one hunk. The seventh closes it:
      // the first three end this hunk, the last three go to before_, and the middle one is
      // dropped.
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
    openHunk();
    for (const std::string& line : before_) add(' ', line);
    before_.clear();
  } else {
    // The equal lines since the last change turn out to lie between two changes, so all of them
    // become context inside the hunk.
    for (const std::string& line : trailing_) add(' ', line);
    trailing_.clear();
  }
  for (std::size_t i = oldFrom; i < oldTo; ++i) add('-', oldLines[i]);
  for (std::size_t i = newFrom; i < newTo; ++i) add('+', newLines[i]);
  oldLine_ += static_cast<long>(oldTo - oldFrom);
  newLine_ += static_cast<long>(newTo - newFrom);
}

void UnifiedDiff::segment(const std::vector<std::string>& oldLines,
                          const std::vector<std::string>& newLines) {
  // The lines both begin and end with are context; what is between them
  // changed.
  std::size_t head = 0;
  while (head < oldLines.size() && head < newLines.size() && oldLines[head] == newLines[head]) ++head;
  // The tail may only use lines the head left over, or a line would count twice. Old "a", "a"
  // against new "a" gives head 1 and tail 0, so the second "a" is removed.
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
  // Catches what the checks along the way cannot: a planned long hunk that never came, or short
  // hunks whose number or ranges differ.
  if (plan_ != nullptr && found_ != *plan_) failed_ = true;
  return !failed_;
}

}  // namespace railfix
