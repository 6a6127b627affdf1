#include "modes/batch/batch_diff.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/conversion_observer.h"
#include "files/file_streams.h"
#include "findings/converted_statement.h"
#include "modes/batch/batch_file_job.h"
#include "text/shown_name.h"

namespace railfix {

namespace {

// The lines of a file as they are, each with its line end.
class LineReader {
 public:
  LineReader(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  // The next line; none at the end of the file or on a read error.
  std::optional<std::string> next() {
    std::string line;
    for (;;) {
      if (at_ == block_.size()) {
        block_.resize(kBlock);
        const Result<std::size_t> got = fs_.read(file_, block_.data(), block_.size());
        if (!got || *got == 0) {
          failed_ = !got;
          block_.clear();
          at_ = 0;
          if (line.empty()) return std::nullopt;
          return line;
        }
        block_.resize(*got);
        at_ = 0;
      }
      const std::size_t end = block_.find('\n', at_);
      const std::size_t stop = end == std::string::npos ? block_.size() : end + 1;
      line.append(block_, at_, stop - at_);
      at_ = stop;
      if (end != std::string::npos) return line;
    }
  }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  FileSystem& fs_;
  FileHandle file_;
  std::string block_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Hears where each statement begins in the file and in its conversion,
// takes the conversion's bytes, and hands the diff each statement's lines
// on both sides once the conversion has written them all.
class StatementDiff final : public ByteWriter, public ConversionListener {
 public:
  // keepConverted: --force, which keeps the statements that carry their
  // power nodes as they are.
  StatementDiff(LineReader& file, UnifiedDiff& diff, bool keepConverted)
      : file_(file), diff_(diff), keepConverted_(keepConverted) {}

  void marker(std::string_view, ConversionPlace) override {}
  bool keepsAsWritten() const override { return keeps_; }
  void statement(const ObservedStatement& statement) override {
    keeps_ = keepConverted_ && carriesItsPowerNodes(statement);
    const ConversionPlace place = statement.place();
    starts_.push_back({statement.inputLine(), place.outputLine});
    pass();
  }
  bool write(const char* data, std::size_t n) override {
    for (std::string_view rest(data, n); !rest.empty();) {
      const std::size_t end = rest.find('\n');
      const std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
      partial_.append(rest.substr(0, take));
      rest.remove_prefix(take);
      if (end != std::string_view::npos) {
        converted_.push_back(std::move(partial_));
        partial_.clear();
      }
    }
    pass();
    return true;
  }
  // After the conversion: the rest of both sides is the last segment.
  void finish() {
    if (!partial_.empty()) converted_.push_back(std::move(partial_));
    std::vector<std::string> before;
    while (std::optional<std::string> line = file_.next()) before.push_back(std::move(*line));
    std::vector<std::string> after(converted_.begin(), converted_.end());
    converted_.clear();
    diff_.segment(before, after);
  }

 private:
  struct Start {
    long fileLine;
    long convertedLine;
  };

  // Hands on every statement whose converted lines are all written.
  void pass() {
    while (starts_.size() >= 2) {
      const Start from = starts_[0];
      const Start to = starts_[1];
      const long lines = to.convertedLine - from.convertedLine;
      if (lines < 0 || to.fileLine < from.fileLine) {  // never; keep the rest for the last segment
        starts_.erase(starts_.begin() + 1);
        continue;
      }
      if (static_cast<long>(converted_.size()) < lines) return;
      std::vector<std::string> before;
      for (long line = from.fileLine; line < to.fileLine; ++line) {
        std::optional<std::string> text = file_.next();
        if (!text) break;
        before.push_back(std::move(*text));
      }
      std::vector<std::string> after;
      for (long k = 0; k < lines; ++k) {
        after.push_back(std::move(converted_.front()));
        converted_.pop_front();
      }
      diff_.segment(before, after);
      starts_.erase(starts_.begin());
    }
  }

  LineReader& file_;
  UnifiedDiff& diff_;
  bool keepConverted_;
  bool keeps_ = false;
  std::deque<Start> starts_{{1, 1}};
  std::deque<std::string> converted_;  // converted lines not yet handed on
  std::string partial_;
};

}  // namespace

namespace {

// One pass of the file and its conversion through diff: empty, or why it
// could not be made.
std::string diffPass(FileSystem& fs, const std::string& name, NetlistKind kind, const BatchOptions& options,
                     UnifiedDiff& diff) {
  const Result<FileHandle> forConversion = fs.openForReading(name);
  if (!forConversion) return "cannot read it: " + forConversion.error().message();
  const Result<FileHandle> asItIs = fs.openForReading(name);
  if (!asItIs) {
    (void)fs.close(*forConversion);
    return "cannot read it: " + asItIs.error().message();
  }
  LineReader lines(fs, *asItIs);
  StatementDiff statements(lines, diff, options.force);
  FileSource source(fs, *forConversion);
  ConversionSettings settings = conversionSettings(options);
  settings.libraryMode = kind == NetlistKind::Library;
  const StreamResult result = convertBytes(source, statements, settings, &statements);
  statements.finish();
  (void)fs.close(*forConversion);
  (void)fs.close(*asItIs);
  if (result.outOfMemory) return "not enough memory to convert it";
  if (result.readError != 0 || lines.failed()) return "cannot read it";
  return {};
}

}  // namespace

std::string writeFileDiff(FileSystem& fs, const std::string& name, NetlistKind kind,
                          const BatchOptions& options, ByteWriter& out, DiffColors colors) {
  // First where the hunks are and how long, then the hunks themselves, each
  // long hunk line by line as it comes: no hunk longer than a diff holds
  // is held, and the plan keeps a few numbers of each long hunk only.
  // The name as git and patch read it, quoted where it must be.
  const std::string header = shownName(slashedName(name));
  UnifiedDiff planning(header, out, colors);
  if (const std::string failure = diffPass(fs, name, kind, options, planning); !failure.empty())
    return failure;
  if (!planning.finish()) return "cannot write the diff";
  UnifiedDiff diff(header, out, colors, &planning.plan());
  if (const std::string failure = diffPass(fs, name, kind, options, diff); !failure.empty())
    return failure + "; its diff is cut short";
  if (!diff.finish()) return "it changed while its diff was written; its diff is cut short";
  return {};
}

}  // namespace railfix
