#include "modes/batch/progress_line.h"

#include "files/platform.h"

namespace railfix {

namespace {

// Fewer files than this are done before a progress line would be read.
constexpr std::size_t kFewDozen = 48;

}  // namespace

ProgressLine::ProgressLine(FileSystem& fs, FileHandle terminal, std::size_t total)
    : fs_(fs), terminal_(terminal), total_(total), enabled_(total > kFewDozen && isTerminal(terminal)) {}

void ProgressLine::put(const std::string& text) {
  // A terminal that refuses it is no error: the line is only a help.
  (void)fs_.write(terminal_, text.data(), text.size());
}

void ProgressLine::show(std::size_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (width_ > 0 && done < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = now;
  const std::string text =
      "railfix: " + std::to_string(done) + " of " + std::to_string(total_) + " files done";
  std::string line(1, '\r');
  line += text;
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = text.size();
  put(line);
}

void ProgressLine::clear() {
  if (!enabled_ || width_ == 0) return;
  std::string wipe(width_ + 2, ' ');
  wipe.front() = '\r';
  wipe.back() = '\r';
  put(wipe);
  width_ = 0;
}

}  // namespace railfix
