#include "modes/batch/batch_report.h"

#include "modes/quoted.h"
#include "text/shown_name.h"

namespace railfix {

namespace {

// "as a library (its 2 .SUBCKT definitions, the first on line 1, hold every
// device)": the kind a file was read as, and why.
// note: one more reason after the kind's ("--force"), if any.
std::string asWhat(const FileResult& result, const BatchOptions& options, std::string_view note = {}) {
  std::string text = result.kind ? "as " + std::string(kindName(result.kind->kind))
                                 : (options.library ? "as a library" : "as a circuit");
  std::string why = result.kind ? result.kind->reason : std::string();
  if (!note.empty()) why += (why.empty() ? "" : "; ") + std::string(note);
  if (!why.empty()) text += " (" + why + ")";
  return text;
}

// --restore: a second name of a file, which the first name stood for.
std::string sameFileRestored(const FileResult& result) {
  const std::string first = singleQuoted(result.detail);
  if (result.refusedWithIt) return "the same file as " + first + ", left as it is with it";
  if (result.keepsOldBytes)
    return "the same file as " + first + " before its restore; it keeps the conversion";
  return "the same file as " + first + ", restored once";
}

// What was done, or for the check mode what would be done.
std::string action(const FileResult& result, const BatchOptions& options) {
  const bool check = options.mode == BatchMode::Check || options.mode == BatchMode::Diff;
  switch (result.outcome) {
    case FileOutcome::Converted: {
      const bool forced = result.fileClass == FileClass::PartlyConverted;
      std::string text = std::string(check ? "would be converted " : "converted ") +
                         asWhat(result, options, forced ? "--force" : "");
      if (!result.note.empty()) text += "; " + result.note;
      return text;
    }
    case FileOutcome::SkippedConverted:
      return check ? "would be skipped" : "skipped";
    case FileOutcome::Unchanged:
      return check ? "nothing would be written" : "nothing written";
    case FileOutcome::Refused:
      return std::string(check ? "would be refused: " : "refused: ") + result.detail +
             "; --force converts it anyway";
    case FileOutcome::KindRefused:
      return std::string(check ? "would be refused: " : "refused: ") + result.detail;
    case FileOutcome::NotANetlist:
      return std::string(check ? "would be refused: " : "refused: ") + result.detail +
             "; --force converts it anyway";
    case FileOutcome::SkippedBackup:
      return std::string(check ? "would be skipped" : "skipped") + ": its backup " +
             singleQuoted(result.detail) + " exists";
    case FileOutcome::Failed:
      return std::string(check ? "cannot be checked: " : "failed: ") + result.detail;
    case FileOutcome::SameFile:
      if (options.mode == BatchMode::Restore) return sameFileRestored(result);
      if (result.refusedWithIt)
        return "the same file as " + singleQuoted(result.detail) + ", refused with it";
      if (result.keepsOldBytes) {
        return "the same file as " + singleQuoted(result.detail) +
               " before its conversion; it keeps the old bytes";
      }
      return "the same file as " + singleQuoted(result.detail) +
             (check ? ", checked once" : ", converted once");
    case FileOutcome::WouldFail:
      return "would fail: " + result.detail;
    case FileOutcome::NotFollowed:
      // detail: what else the link is, where it is no link to a directory.
      return (result.detail.empty() ? "a symbolic link to a directory" : "a symbolic link") +
             std::string(": not followed");
    case FileOutcome::Restored:
      return "restored from " + singleQuoted(result.detail) + (result.note.empty() ? "" : "; " + result.note);
    case FileOutcome::RestoreRefused:
      return "not restored: " + result.detail;
    case FileOutcome::WrittenOut:
      if (result.copiedOut) return "copied to " + singleQuoted(result.detail);
      return "converted " + asWhat(result, options) + " into " + singleQuoted(result.detail);
    case FileOutcome::OutputRefused:
      return "refused: " + result.detail;
  }
  return {};
}

void addCount(std::string& text, std::size_t count, std::string_view what) {
  if (count == 0) return;
  if (!text.empty() && text.back() != ' ') text += ", ";
  text += std::to_string(count) + " ";
  text += what;
}

}  // namespace

std::string reportFile(const std::string& name, const FileResult& result, const BatchOptions& options) {
  const std::string shown = shownName(name);
  std::string text = shown + ": ";
  // The kind goes with the class, which it decides; a file converted says
  // it with the action.
  if (result.fileClass) {
    text += fileClassName(*result.fileClass);
    // Where the kind made no difference to the bytes, only a conversion
    // says which one it was.
    if (result.kind && result.kind->basis != KindDecision::Basis::Either &&
        result.outcome != FileOutcome::Converted && result.outcome != FileOutcome::WrittenOut) {
      text += ' ';
      text += asWhat(result, options);
    }
    text += "; ";
  }
  text += action(result, options);
  // A file with interface subcircuits needs work by hand, whatever else is
  // done to it.
  if (result.interfaceSubcircuits > 0) {
    text +=
        "; " + std::to_string(result.interfaceSubcircuits) +
        (result.interfaceSubcircuits == 1 ? " interface subcircuit needs" : " interface subcircuits need") +
        " finishing by hand";
  }
  if (result.markersInFile > 0) {
    text += "; " + std::to_string(result.markersInFile) +
            (result.markersInFile == 1 ? " marker in it needs" : " markers in it need") + " mending by hand";
  }
  text += "\n";
  for (const DiagnosticLine& diagnostic : result.diagnostics) text += diagnosticText(shown, diagnostic);
  return text;
}

void BatchTally::leaveOut() {
  ++files_;
  ++leftOut_;
}

void BatchTally::add(const FileResult& result) {
  ++files_;
  if (result.fileClass) ++classes_[static_cast<std::size_t>(*result.fileClass)];
  if (result.outcome == FileOutcome::NotFollowed && !result.detail.empty()) {
    ++linksToFiles_;
  } else {
    ++outcomes_[static_cast<std::size_t>(result.outcome)];
  }
  if (result.markersInFile > 0) ++withMarkers_;
}

bool needsAPerson(const FileResult& result) {
  switch (result.outcome) {
    case FileOutcome::Refused:
    case FileOutcome::KindRefused:
    case FileOutcome::NotANetlist:
    case FileOutcome::SkippedBackup:
    case FileOutcome::Failed:
    case FileOutcome::WouldFail:
    case FileOutcome::NotFollowed:  // a part of the tree left out
    case FileOutcome::RestoreRefused:
    case FileOutcome::OutputRefused:
      return true;
    case FileOutcome::Restored:
      // Other hard links that keep the conversion, a directory not synced.
      if (!result.note.empty()) return true;
      break;
    case FileOutcome::WrittenOut:
      break;
    case FileOutcome::Converted:
    case FileOutcome::SkippedConverted:
    case FileOutcome::Unchanged:
    case FileOutcome::SameFile:
      break;
  }
  return !result.diagnostics.empty() || result.interfaceSubcircuits > 0 || result.markersInFile > 0;
}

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
  if (!classes.empty()) text += "; ";
  text += outcomes;
  if (withMarkers_ > 0) text += "; " + std::to_string(withMarkers_) + " with markers to mend";
  text += "\n";
  return text;
}

}  // namespace railfix
