/*
 * Sorts a file's result by how much it still asks of a person. The outcome decides first, and what
 * is left to mend in the file counts only where the outcome itself asks for nothing; the names and
 * words of each class come from one table-like switch.
 */
#include "verdict/file_attention.h"

namespace railfix {

FileAttention attentionOf(const FileResult& result) {
  // With no default here, a compiler's switch warning can point out an outcome added without a
  // case.
  switch (result.outcome) {
    case FileOutcome::Failed:
    case FileOutcome::WouldFail:
      return FileAttention::Failed;
    case FileOutcome::Refused:
    case FileOutcome::KindRefused:
    case FileOutcome::NotANetlist:
    case FileOutcome::SkippedBackup:
    case FileOutcome::NotFollowed:  // a part of the tree left out
    case FileOutcome::RestoreRefused:
    case FileOutcome::OutputRefused:
      return FileAttention::Refused;
    case FileOutcome::Restored:
      // Other hard links that keep the conversion, a directory not synced.
      if (!result.note.empty()) return FileAttention::Note;
      // A restored file without a note still goes through the test below.
      break;
    case FileOutcome::WrittenOut:
    case FileOutcome::Converted:
    case FileOutcome::SkippedConverted:
    case FileOutcome::Unchanged:
    case FileOutcome::SameFile:
      break;
  }
  // One of the three is enough: a Converted file with a single diagnostic is Mend, and one with no
  // diagnostics and both counts at 0 is None.
  const bool toMend =
      !result.diagnostics.empty() || result.interfaceSubcircuits > 0 || result.markersInFile > 0;
  return toMend ? FileAttention::Mend : FileAttention::None;
}

// Both outcomes are Refused to attentionOf as well; this picks them out of that larger class.
bool waitsForKind(const FileResult& result) {
  return result.outcome == FileOutcome::KindRefused || result.outcome == FileOutcome::NotANetlist;
}

namespace {

struct AttentionText {
  std::string_view name;   // for a style
  std::string_view words;  // for a person
};

AttentionText textOf(FileAttention attention) {
  switch (attention) {
    case FileAttention::Failed:
      return {"failed", "failed"};
    case FileAttention::Refused:
      return {"refused", "refused"};
    case FileAttention::Mend:
      return {"mend", "markers to mend"};
    case FileAttention::Note:
      return {"note", "a note to read"};
    case FileAttention::None:
      break;
  }
  // Reached for None: both views are empty.
  return {};
}

}  // namespace

std::string_view attentionName(FileAttention attention) { return textOf(attention).name; }

std::string_view attentionWords(FileAttention attention) { return textOf(attention).words; }

}  // namespace railfix
