/*
 * Turns the results of a batch run into report text and counts. Each file's report and the
 * question whether it needs attention are handed on to the verdict's own functions, with the batch
 * options first reduced to a verdict mode. The tally is separate: results are added one by one,
 * files left out of a walk are counted beside them, and the closing line is built from those
 * counters without changing them.
 */
#include "modes/batch/batch_report.h"

#include "verdict/file_attention.h"
#include "verdict/verdict_words.h"

namespace railfix {

namespace {

// A zero count adds nothing, not even a separator, so callers can pass every count
// unconditionally. Counts of 2 and 1 give "2 converted, 1 failed".
void addCount(std::string& text, std::size_t count, std::string_view what) {
  if (count == 0) return;
  if (!text.empty() && text.back() != ' ') text += ", ";
  text += std::to_string(count) + " ";
  text += what;
}

}  // namespace

VerdictMode verdictMode(const BatchOptions& options) {
  switch (options.mode) {
    case BatchMode::Check:
      return VerdictMode::Check;
    case BatchMode::Diff:
      return VerdictMode::Diff;
    case BatchMode::Restore:
      return VerdictMode::Restore;
    case BatchMode::InPlace:
      break;
  }
  // Only the in-place mode gets here, so an output directory has no effect on the mode chosen for
  // check, diff or restore.
  return options.outputDir.empty() ? VerdictMode::InPlace : VerdictMode::OutputDir;
}

// Calls the overload with four arguments, not itself.
std::string reportFile(const std::string& name, const FileResult& result, const BatchOptions& options) {
  return reportFile(name, result, verdictMode(options), options.library);
}

// Counts towards the total as well, so two such files alone give "2 files: 2 left out as no
// netlist".
void BatchTally::leaveOut() {
  ++files_;
  ++leftOut_;
}

void BatchTally::add(const FileResult& result) {
  ++files_;
  // A result without a class is counted only by outcome, so the classes can add up to less than
  // the total. The enumerator is the index, unchecked: its value must stay below the array's size.
  if (result.fileClass) ++classes_[static_cast<std::size_t>(*result.fileClass)];
  // A detail marks the link as one to no directory; it is counted apart and kept out of the
  // NotFollowed outcome, which closingLine words as links to directories.
  if (result.outcome == FileOutcome::NotFollowed && !result.detail.empty()) {
    ++linksToFiles_;
  } else {
    ++outcomes_[static_cast<std::size_t>(result.outcome)];
  }
  if (result.markersInFile > 0) ++withMarkers_;
}

bool needsAPerson(const FileResult& result) { return attentionOf(result) != FileAttention::None; }

std::string BatchTally::closingLine(BatchMode mode) const {
  const bool check = mode == BatchMode::Check || mode == BatchMode::Diff;
  if (files_ == 0) return "0 files\n";
  std::string text = std::to_string(files_) + (files_ == 1 ? " file: " : " files: ");
  // The classes in words of their own, so that none reads as an outcome:
  // "2 already converted; 9 converted, 2 skipped as converted".
  std::string classes;
  const auto classCount = [&](FileClass fileClass) { return classes_[static_cast<std::size_t>(fileClass)]; };
  addCount(classes, classCount(FileClass::ToConvert), "to convert");
  addCount(classes, classCount(FileClass::LayoutOnly), "layout only");
  addCount(classes, classCount(FileClass::PartlyConverted), "partly converted");
  addCount(classes, classCount(FileClass::Converted), "already converted");
  addCount(classes, classCount(FileClass::Unchanged), "with nothing to convert");
  std::string outcomes;
  const auto count = [&](FileOutcome outcome) { return outcomes_[static_cast<std::size_t>(outcome)]; };
  // --restore's outcomes first, as the conversion's: what was done.
  addCount(outcomes, count(FileOutcome::Restored), "restored");
  addCount(outcomes, count(FileOutcome::RestoreRefused), "not restored");
  addCount(outcomes, count(FileOutcome::Converted), check ? "would be converted" : "converted");
  addCount(outcomes, count(FileOutcome::SkippedConverted),
           check ? "would be skipped as converted" : "skipped as converted");
  addCount(outcomes, count(FileOutcome::Unchanged), check ? "would be left unchanged" : "left unchanged");
  // Three outcomes share one wording: counts of 1, 2 and 0 read "3 refused".
  addCount(outcomes,
           count(FileOutcome::Refused) + count(FileOutcome::KindRefused) + count(FileOutcome::NotANetlist),
           check ? "would be refused" : "refused");
  addCount(outcomes, count(FileOutcome::SkippedBackup),
           check ? "would be skipped for an existing backup" : "skipped for an existing backup");
  addCount(outcomes, count(FileOutcome::Failed), check ? "cannot be checked" : "failed");
  addCount(outcomes, count(FileOutcome::WouldFail), "would fail");
  addCount(outcomes, count(FileOutcome::SameFile), "named twice");
  const std::size_t links = count(FileOutcome::NotFollowed);
  addCount(outcomes, links,
           links == 1 ? "link to a directory not followed" : "links to directories not followed");
  addCount(outcomes, linksToFiles_,
           linksToFiles_ == 1 ? "symbolic link not followed" : "symbolic links not followed");
  addCount(outcomes, count(FileOutcome::WrittenOut), "written to the output directory");
  const std::size_t outputs = count(FileOutcome::OutputRefused);
  addCount(outcomes, outputs,
           outputs == 1 ? "refused for its output name" : "refused for their output names");
  addCount(outcomes, leftOut_, "left out as no netlist");
  text += classes;
  // Without any class the outcomes follow the colon directly, as in "1 file: 1 failed".
  if (!classes.empty()) text += "; ";
  text += outcomes;
  if (withMarkers_ > 0) text += "; " + std::to_string(withMarkers_) + " with markers to mend";
  text += "\n";
  return text;
}

}  // namespace railfix
