#include "verdict/verdict.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "findings/diagnostic_report.h"
#include "findings/file_diagnostics.h"
#include "findings/marker_scan.h"
#include "findings/not_a_netlist.h"
#include "text/ascii.h"
#include "verdict/stream_comparison.h"
#include "verdict/verdict_words.h"

namespace railfix {

namespace {

// One conversion of the file: what it says about the file and whether its
// bytes came back unchanged.
struct Assessment {
  NetlistKind kind = NetlistKind::Circuit;
  StreamResult stream;
  ConversionTally tally;
  FileClass fileClass = FileClass::Unchanged;
  // For the file as the mode leaves it: every diagnostic, with the lines of
  // the conversion where it is written, else of the file.
  std::vector<DiagnosticLine> ofConversion;
  // For the file left as it stands: what holds of its bytes alone.
  std::vector<DiagnosticLine> ofFile;
  std::size_t interfaceSubcircuits = 0;
  KindSurvey survey;
};

bool writesTheConversion(VerdictMode mode) {
  return mode == VerdictMode::InPlace || mode == VerdictMode::OutputDir;
}

// The markers that stand in the file as it is (none where it cannot be read).
MarkerScan markersIn(NetlistInput& input) {
  MarkerScan scan;
  const std::unique_ptr<ByteSource> file = input.readFile();
  if (!file) return scan;
  std::string block(1 << 16, '\0');
  for (long got; (got = file->read(block.data(), block.size())) > 0;)
    scan.feed(std::string_view(block.data(), static_cast<std::size_t>(got)));
  scan.finish();
  return scan;
}

Assessment assess(NetlistInput& input, NetlistKind kind, const VerdictRequest& request) {
  const VerdictMode mode = request.mode;
  FileDiagnostics diagnostics(kListedMarkers);
  // --force finishes a partly converted file: what carries its power nodes
  // stays as it is.
  if (request.force) diagnostics.keepConverted();
  Assessment assessment;
  assessment.kind = kind;
  const FileConversion run = input.convertFile(kind == NetlistKind::Library, diagnostics);
  assessment.stream = run.stream;
  assessment.tally = diagnostics.tally();
  assessment.fileClass = classifyFile(assessment.tally, !run.same);
  // Nothing to power, and yet laid out anew: where the file holds markers
  // the conversion writes, it is the conversion's output, which its own
  // markers, read again, would not leave as they are.
  if (assessment.fileClass == FileClass::LayoutOnly && markersIn(input).count() > 0)
    assessment.fileClass = FileClass::Converted;
  assessment.ofConversion =
      diagnosticLines(diagnostics, writesTheConversion(mode) ? LineSense::Output : LineSense::Input);
  assessment.ofFile = diagnosticLines(diagnostics, LineSense::Input, DiagnosticScope::AboutTheFile);
  assessment.interfaceSubcircuits = diagnostics.interfaceSubcircuits().size();
  assessment.survey = diagnostics.kindSurvey();
  return assessment;
}

FileResult failed(std::string reason, bool outOfMemory) {
  FileResult result = resultOf(FileOutcome::Failed, std::move(reason));
  result.outOfMemory = outOfMemory;
  return result;
}

FileResult refusal(FileOutcome outcome, std::string reason, std::optional<KindDecision> kind = std::nullopt) {
  FileResult result = resultOf(outcome, std::move(reason));
  result.kind = std::move(kind);
  return result;
}

// converted: the kind the file was converted as. Where the kind makes no
// difference, the conversion in hand stands.
KindDecision decideFileKind(NetlistInput& input, const VerdictRequest& request, const KindSurvey& survey,
                            NetlistKind converted) {
  std::optional<bool> equal;
  if (decisionNeedsComparison(request.name, survey, request.forcedKind)) equal = input.conversionsEqual();
  KindDecision decision = decideKind(request.name, survey, request.forcedKind, request.forcedBy, equal);
  if (decision.basis == KindDecision::Basis::Either && decision.kind != converted) {
    decision.kind = converted;
    decision.reason = eitherKindReason(converted);
  }
  return decision;
}

// The markers that stand in the file as it is, merged into diagnostics by
// line; gives how many there are.
long addMarkersInFile(NetlistInput& input, std::vector<DiagnosticLine>& diagnostics) {
  const MarkerScan scan = markersIn(input);
  for (const MarkerScan::Found& found : scan.first())
    diagnostics.push_back({found.line, std::string(found.marker)});
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [](const DiagnosticLine& a, const DiagnosticLine& b) {
                     // The lines that name no line stay last.
                     return (a.line == 0 ? LONG_MAX : a.line) < (b.line == 0 ? LONG_MAX : b.line);
                   });
  const long unlisted = scan.count() - static_cast<long>(scan.first().size());
  if (unlisted > 0) diagnostics.push_back({0, moreMarkersText(unlisted)});
  return scan.count();
}

// Converting in place gives the file's name a new file: its other hard
// links keep the old bytes. Only --force does that.
void weighLinks(FileResult& result, const VerdictRequest& request) {
  const std::uint64_t backupLinks = request.backup == BackupName::IsTheFile ? 1 : 0;
  const std::uint64_t otherNames = request.links > backupLinks + 1 ? request.links - backupLinks - 1 : 0;
  if (result.outcome != FileOutcome::Converted) return;
  if (otherNames > 0 && !request.force) {
    result.outcome = FileOutcome::Refused;
    result.detail = hardLinksRefusal(otherNames + 1);
    return;
  }
  if (otherNames > 0) addNote(result, otherLinksNote(otherNames));
  if (request.backup == BackupName::IsTheFile) addNote(result, backupWasTheFileNote(request.backupName));
}

// The verdict of a file that was read through.
FileResult resultOfConversion(NetlistInput& input, Assessment& assessment, const VerdictRequest& request) {
  if (std::string failure = conversionFailure(assessment.stream, input); !failure.empty()) {
    // In place, nothing is written for a file that does not convert.
    if (request.mode == VerdictMode::InPlace) failure += "; the file is unchanged";
    FileResult result = failed(std::move(failure), assessment.stream.outOfMemory);
    if (assessment.stream.outcome.unterminated)
      result.failureLine = assessment.stream.outcome.unterminatedLine;
    return result;
  }
  FileResult result;
  result.fileClass = assessment.fileClass;
  // Written under an output directory, a file keeps its name, its backup
  // and its other hard links as they are.
  const bool inPlace = request.mode != VerdictMode::OutputDir;
  result.outcome =
      outcomeOfClass(assessment.fileClass, request.force, inPlace && request.backup == BackupName::Taken);
  if (result.outcome == FileOutcome::SkippedBackup) result.detail = request.backupName;
  if (result.outcome == FileOutcome::Refused) result.detail = partlyConvertedRefusal(assessment.tally);
  if (result.outcome == FileOutcome::Converted && assessment.fileClass == FileClass::PartlyConverted) {
    result.statementsConverted = assessment.tally.powered - assessment.tally.converted;
    result.statementsKept = assessment.tally.converted;
  }
  if (inPlace) weighLinks(result, request);
  // The markers and the text behind a comment only for a conversion that is
  // written (or, checked, would be); what holds of the file itself for each
  // file read through, whatever is done with it.
  if (result.outcome == FileOutcome::Converted) {
    result.diagnostics = std::move(assessment.ofConversion);
    if (writesTheConversion(request.mode)) result.diagnosticsIfUntouched = std::move(assessment.ofFile);
  } else {
    result.diagnostics = std::move(assessment.ofFile);
  }
  result.interfaceSubcircuits = assessment.interfaceSubcircuits;
  return result;
}

NetlistKind otherKind(NetlistKind kind) {
  return kind == NetlistKind::Library ? NetlistKind::Circuit : NetlistKind::Library;
}

bool nothingLeftToConvert(FileClass fileClass) {
  return fileClass == FileClass::Converted || fileClass == FileClass::Unchanged;
}

// The file converted as the kind decided. A kind refused is not, where the
// file has nothing left to convert as the kind its content says, or else as
// the kind its name says (it was converted as that kind): it keeps that
// kind, whatever the other says. Gives the decision that stands.
KindDecision settleKind(NetlistInput& input, const VerdictRequest& request, Assessment& assessment) {
  KindDecision decision = decideFileKind(input, request, assessment.survey, assessment.kind);
  if (decision.kind == assessment.kind) return decision;
  Assessment asNamed = assess(input, decision.kind, request);
  std::swap(asNamed, assessment);
  if (decision.basis != KindDecision::Basis::Refused) return decision;
  const auto keeps = [&](const Assessment& as) {
    return conversionFailure(as.stream, input).empty() && nothingLeftToConvert(as.fileClass);
  };
  if (keeps(assessment)) {
    decision.basis = KindDecision::Basis::Content;
  } else if (keeps(asNamed)) {
    assessment = std::move(asNamed);
    decision.basis = KindDecision::Basis::Content;
    decision.kind = assessment.kind;
    decision.reason = nothingLeftReason(assessment.kind);
  } else {
    return decision;
  }
  decision.refusal.clear();
  return decision;
}

}  // namespace

NetlistKind firstKind(std::string_view name, std::optional<NetlistKind> forced) {
  if (forced) return *forced;
  if (const std::optional<NetlistKind> named = kindNamedBy(name)) return *named;
  const std::size_t dot = name.rfind('.');
  const std::string_view suffix = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  // Files named .inc or .sub mostly hold subcircuits; this only saves a
  // second conversion, the content still decides.
  if (equalsIgnoreCase(suffix, ".inc") || equalsIgnoreCase(suffix, ".sub")) return NetlistKind::Library;
  return NetlistKind::Circuit;
}

FileOutcome outcomeOfClass(FileClass fileClass, bool force, bool backupTaken) {
  switch (fileClass) {
    case FileClass::Converted:
      return FileOutcome::SkippedConverted;
    case FileClass::Unchanged:
      return FileOutcome::Unchanged;
    case FileClass::PartlyConverted:
      if (!force) return FileOutcome::Refused;
      break;
    case FileClass::ToConvert:
    case FileClass::LayoutOnly:
      break;
  }
  return backupTaken ? FileOutcome::SkippedBackup : FileOutcome::Converted;
}

std::optional<FileResult> knownFromBackup(NetlistInput& input, const VerdictRequest& request) {
  const NetlistKind first = firstKind(request.name, request.forcedKind);
  for (const NetlistKind kind : {first, otherKind(first)}) {
    const std::unique_ptr<ByteSource> file = input.readFile();
    if (!file) return std::nullopt;
    StreamComparison comparison(*file, StreamComparison::AtDifference::Stop);
    FileDiagnostics diagnostics(kListedMarkers);
    const std::optional<StreamResult> stream =
        input.convertBackup(kind == NetlistKind::Library, comparison, diagnostics);
    if (!stream) return std::nullopt;
    if (stream->readError != 0 || stream->outOfMemory || stream->outcome.unterminated) continue;
    if (!comparison.same()) continue;
    FileResult result;
    result.fileClass = FileClass::Converted;
    result.outcome = FileOutcome::SkippedConverted;
    result.convertedFrom = request.backupName;
    result.kind = KindDecision{KindDecision::Basis::Content, kind, {}, {}};
    // The conversion's lines are the file's.
    result.diagnostics = diagnosticLines(diagnostics, LineSense::Output, DiagnosticScope::AboutTheFile);
    result.interfaceSubcircuits = diagnostics.interfaceSubcircuits().size();
    return result;
  }
  return std::nullopt;
}

FileResult decideVerdict(NetlistInput& input, const VerdictRequest& request) {
  if (!request.force) {
    if (const long line = firstNulLine(input.head(kNetlistSniffBytes)); line != 0)
      return refusal(FileOutcome::NotANetlist, notANetlistReason(line));
  }
  std::optional<FileResult> known;
  if (request.backup == BackupName::Taken) known = knownFromBackup(input, request);
  FileResult result;
  if (known) {
    result = std::move(*known);
  } else {
    Assessment assessment = assess(input, firstKind(request.name, request.forcedKind), request);
    if (!conversionFailure(assessment.stream, input).empty())
      return resultOfConversion(input, assessment, request);
    KindDecision decision = settleKind(input, request, assessment);
    if (decision.basis == KindDecision::Basis::Refused)
      return refusal(FileOutcome::KindRefused, decision.refusal, decision);
    result = resultOfConversion(input, assessment, request);
    if (result.outcome == FileOutcome::Failed) return result;
    const std::optional<NetlistKind> named = kindNamedBy(request.name);
    if (!request.forcedKind && named && *named != decision.kind &&
        decision.basis == KindDecision::Basis::Content && nothingLeftToConvert(assessment.fileClass))
      result.namedOtherKind = named;
    result.kind = std::move(decision);
  }
  // A file left as it is keeps the markers a conversion before wrote into
  // it, each a line a person must mend: the check names them.
  if (!writesTheConversion(request.mode) &&
      (result.outcome == FileOutcome::SkippedConverted || result.outcome == FileOutcome::Unchanged)) {
    result.markersInFile = addMarkersInFile(input, result.diagnostics);
  }
  return result;
}

FileResult resultOf(FileOutcome outcome, std::string detail) {
  FileResult result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

void addNote(FileResult& result, const std::string& note) {
  if (!result.note.empty()) result.note += "; ";
  result.note += note;
}

bool offersConversion(const FileResult& result) {
  return result.outcome == FileOutcome::Converted || result.outcome == FileOutcome::Unchanged;
}

}  // namespace railfix
