#include "verdict/verdict_words.h"

#include <cerrno>

#include "findings/diagnostic_report.h"
#include "text/quoted.h"
#include "text/shown_name.h"

namespace railfix {

namespace {

// What --force does with a partly converted file, said where one is refused.
constexpr const char* kForceFinishes =
    "--force converts the statements without power nodes and keeps the others as they are";

// Whether the words say what would be done rather than what was.
bool wouldBe(VerdictMode mode) { return mode == VerdictMode::Check || mode == VerdictMode::Diff; }

// "primitive U1 on line 12"
std::string mention(const StatementMention& statement) {
  return std::string(poweredKindName(statement.kind)) + " " + statement.name + " on line " +
         std::to_string(statement.inputLine);
}

// "as a library (its 2 .SUBCKT definitions, the first on line 1, hold every
// device)": the kind a file was read as, and why.
// note: one more reason after the kind's ("--force"), if any.
std::string asWhat(const FileResult& result, bool libraryOption, std::string_view note = {}) {
  std::string text = result.kind ? "as " + std::string(kindName(result.kind->kind))
                                 : (libraryOption ? "as a library" : "as a circuit");
  std::string why = result.kind ? result.kind->reason : std::string();
  if (!note.empty()) why += (why.empty() ? "" : "; ") + std::string(note);
  if (!why.empty()) text += " (" + why + ")";
  return text;
}

std::string statements(long count) {
  return std::to_string(count) + (count == 1 ? " statement" : " statements");
}

// --force on a partly converted file: what it finished and what it kept.
std::string forcedNote(const FileResult& result) {
  return "--force: " + statements(result.statementsConverted) + " converted, " +
         std::to_string(result.statementsKept) +
         (result.statementsKept == 1 ? " kept as it was" : " kept as they were");
}

// --restore: a second name of a file, which the first name stood for.
std::string sameFileRestored(const FileResult& result) {
  const std::string first = singleQuoted(result.detail);
  if (result.refusedWithIt) return "the same file as " + first + ", left as it is with it";
  if (result.keepsOldBytes)
    return "the same file as " + first + " before its restore; it keeps the conversion";
  return "the same file as " + first + ", restored once";
}

std::string sameFile(const FileResult& result, VerdictMode mode) {
  if (mode == VerdictMode::Restore) return sameFileRestored(result);
  if (result.refusedWithIt) return "the same file as " + singleQuoted(result.detail) + ", refused with it";
  if (result.keepsOldBytes)
    return "the same file as " + singleQuoted(result.detail) +
           " before its conversion; it keeps the old bytes";
  return "the same file as " + singleQuoted(result.detail) +
         (wouldBe(mode) ? ", checked once" : ", converted once");
}

// What was done, or for the check mode what would be done.
std::string action(const FileResult& result, VerdictMode mode, bool libraryOption) {
  const bool check = wouldBe(mode);
  const std::string refused = check ? "would be refused: " : "refused: ";
  switch (result.outcome) {
    case FileOutcome::Converted: {
      const bool forced = result.fileClass == FileClass::PartlyConverted;
      std::string text = std::string(check ? "would be converted " : "converted ") +
                         asWhat(result, libraryOption, forced ? forcedNote(result) : "");
      if (!result.note.empty()) text += "; " + result.note;
      return text;
    }
    case FileOutcome::SkippedConverted:
      return check ? "would be skipped" : "skipped";
    case FileOutcome::Unchanged:
      return check ? "nothing would be written" : "nothing written";
    case FileOutcome::Refused:
      if (result.fileClass == FileClass::PartlyConverted)
        return refused + result.detail + "; " + kForceFinishes;
      return refused + result.detail + "; --force converts it anyway";
    case FileOutcome::KindRefused:
      return refused + result.detail;
    case FileOutcome::NotANetlist:
      return refused + result.detail + "; --force converts it anyway";
    case FileOutcome::SkippedBackup:
      return std::string(check ? "would be skipped" : "skipped") + ": its backup " +
             singleQuoted(result.detail) + " exists";
    case FileOutcome::Failed:
      return std::string(check ? "cannot be checked: " : "failed: ") + result.detail;
    case FileOutcome::SameFile:
      return sameFile(result, mode);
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
      return "converted " + asWhat(result, libraryOption) + " into " + singleQuoted(result.detail);
    case FileOutcome::OutputRefused:
      return "refused: " + result.detail;
  }
  return {};
}

// The class, with the kind where it was decided and the file is not
// converted (a conversion says its kind with the action), or where the
// file is known as its backup's conversion.
std::string classWords(const FileResult& result, bool libraryOption) {
  std::string text(fileClassName(*result.fileClass));
  if (!result.convertedFrom.empty()) {
    return text + " from its backup " + singleQuoted(result.convertedFrom) + " as " +
           std::string(kindName(result.kind ? result.kind->kind : NetlistKind::Circuit));
  }
  // Where the kind made no difference to the bytes, only a conversion says
  // which one it was.
  if (result.kind && result.kind->basis != KindDecision::Basis::Either &&
      result.outcome != FileOutcome::Converted && result.outcome != FileOutcome::WrittenOut) {
    text += ' ';
    text += asWhat(result, libraryOption);
  }
  if (result.namedOtherKind)
    text += ", although its name says " + std::string(kindName(*result.namedOtherKind));
  return text;
}

// What is left to do by hand, whatever was done to the file.
std::string handWork(const FileResult& result) {
  std::string text;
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
  return text;
}

}  // namespace

std::string reportFile(std::string_view name, const FileResult& result, VerdictMode mode,
                       bool libraryOption) {
  // The name quoted where it holds what would split the line or reach the
  // terminal.
  const std::string shown = shownName(name);
  std::string text = shown + ": ";
  if (result.fileClass) text += classWords(result, libraryOption) + "; ";
  text += action(result, mode, libraryOption);
  text += handWork(result);
  text += "\n";
  for (const DiagnosticLine& line : foldedDiagnostics(result.diagnostics))
    text += diagnosticText(shown, line);
  return text;
}

std::string leftOutLine(std::string_view name, const FileResult& result) {
  return shownName(name) + ": left out: " + result.detail + "\n";
}

std::vector<DiagnosticLine> foldedDiagnostics(const std::vector<DiagnosticLine>& diagnostics) {
  std::vector<DiagnosticLine> folded;
  for (std::size_t i = 0; i < diagnostics.size();) {
    std::size_t same = i + 1;
    while (same < diagnostics.size() && diagnostics[i].line != 0 &&
           diagnostics[same].line == diagnostics[i].line &&
           diagnostics[same].message == diagnostics[i].message)
      ++same;
    folded.push_back(diagnostics[i]);
    if (same - i > 1) folded.back().message += " (" + std::to_string(same - i) + " times)";
    i = same;
  }
  return folded;
}

std::string conversionFailure(const StreamResult& stream, NetlistInput& input) {
  if (stream.outOfMemory) return "not enough memory to convert it";
  if (stream.readError != 0) return "cannot read it: " + input.errorText(stream.readError);
  if (stream.writeError != 0) return "cannot write the conversion: " + input.errorText(stream.writeError);
  if (stream.outcome.unterminated) return unterminatedReason(stream.outcome.unterminatedLine);
  return {};
}

std::string partlyConvertedRefusal(const ConversionTally& tally) {
  return mention(tally.firstConverted) + " is converted, " + mention(tally.firstToConvert) + " is not";
}

std::string hardLinksRefusal(std::uint64_t links) {
  return "it has " + std::to_string(links) + " hard links, and its other names would keep the old bytes";
}

std::string otherLinksNote(std::uint64_t others) {
  return others == 1 ? "its other hard link keeps the old bytes"
                     : "its " + std::to_string(others) + " other hard links keep the old bytes";
}

std::string backupWasTheFileNote(const std::string& backupName) {
  return "its backup " + singleQuoted(backupName) +
         " was another name of the file itself (left by an interrupted run)";
}

std::string nothingLeftReason(NetlistKind kind) {
  return "nothing is left to convert as " + std::string(kindName(kind));
}

std::string moreMarkersText(long count) { return std::to_string(count) + " more markers"; }

std::string folderQuestion(std::string_view folder, std::string_view backupSuffix) {
  return "Convert every netlist in " + std::string(folder) +
         " and its subfolders in place? Each old file is kept beside it as NAME" + std::string(backupSuffix) +
         "; this writes to your disk.";
}

}  // namespace railfix
