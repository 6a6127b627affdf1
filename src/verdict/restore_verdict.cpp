#include "verdict/restore_verdict.h"

#include <vector>

#include "findings/diagnostic_report.h"
#include "text/quoted.h"
#include "verdict/verdict.h"

namespace railfix {

namespace {

std::string otherLinksKeepNote(std::uint64_t others) {
  return others == 1 ? "its other hard link keeps the conversion"
                     : "its " + std::to_string(others) + " other hard links keep the conversion";
}

}  // namespace

FileResult restoreVerdict(BackupComparisonInput& input, const RestoreRequest& request) {
  FileResult result = resultOf(FileOutcome::Restored, request.backupName);
  const std::uint64_t otherNames = request.links > 0 ? request.links - 1 : 0;
  if (otherNames > 0) {
    if (!request.force) {
      return resultOf(FileOutcome::RestoreRefused,
                      "it has " + std::to_string(otherNames + 1) +
                          " hard links, and its other names would keep the conversion; --force restores it "
                          "anyway");
    }
    addNote(result, otherLinksKeepNote(otherNames));
  }
  // The kind forced, or the one its name says and then the other.
  const NetlistKind first = firstKind(request.name, request.forcedKind);
  std::vector<NetlistKind> kinds{first};
  if (!request.forcedKind)
    kinds.push_back(first == NetlistKind::Library ? NetlistKind::Circuit : NetlistKind::Library);
  const std::string backup = singleQuoted(request.backupName);
  BackupComparison furthest;  // of the conversions that differ, the one that agrees longest
  for (const NetlistKind kind : kinds) {
    const BackupComparison comparison = input.compareAs(kind);
    if (comparison.failure) {
      // The run tries a file that found too little memory again on one
      // thread, which needs the least.
      FileResult failed =
          resultOf(FileOutcome::Failed, *comparison.failure + std::string(kBothLeftAsTheyAre));
      failed.outOfMemory = comparison.outOfMemory;
      return failed;
    }
    if (comparison.unterminatedLine != 0) {
      // The reader stops there whatever the kind: --in-place cannot have
      // converted it.
      return resultOf(FileOutcome::RestoreRefused, "its backup " + backup + " does not convert: " +
                                                       unterminatedReason(comparison.unterminatedLine) +
                                                       std::string(kBothLeftAsTheyAre));
    }
    if (comparison.same) {
      if (kind != first) addNote(result, "it was its backup's conversion as " + std::string(kindName(kind)));
      return result;
    }
    if (comparison.offset >= furthest.offset) furthest = comparison;
  }
  return resultOf(FileOutcome::RestoreRefused, "edited since its conversion: line " +
                                                   std::to_string(furthest.line) +
                                                   " differs from the conversion of its backup " + backup +
                                                   std::string(kBothLeftAsTheyAre));
}

}  // namespace railfix
