#pragma once
// The report of a batch run: one line per file, in the order of the
// arguments, then the file's diagnostics as FILE:LINE: lines that editors
// and CI logs turn into links, and at the end a count of each class and
// outcome. The check mode words each outcome as what converting in place
// would do.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_file_result.h"
#include "verdict/verdict.h"

namespace railfix {

// The mode a verdict is asked for.
VerdictMode verdictMode(const BatchOptions& options);

// The report line of one file and its diagnostics, each line ending in a
// line feed.
std::string reportFile(const std::string& name, const FileResult& result, const BatchOptions& options);

// Whether a file's report line is one that a person has to act on: a
// failure, a refusal, a marker, a warning (the verdict's attention);
// --quiet lists only those.
bool needsAPerson(const FileResult& result);

class BatchTally {
 public:
  void add(const FileResult& result);
  // A file of a walk that is no netlist: not listed, only counted.
  void leaveOut();
  // The closing line: "N files: " and the classes, "; " and the outcomes,
  // each with its count and only those that occurred, and "; " and the
  // files checked that hold markers, if any.
  std::string closingLine(BatchMode mode) const;

 private:
  std::size_t files_ = 0;
  std::array<std::size_t, 5> classes_{};
  std::array<std::size_t, kFileOutcomes> outcomes_{};
  std::size_t withMarkers_ = 0;
  std::size_t leftOut_ = 0;
  std::size_t linksToFiles_ = 0;  // links met in a walk that reach no directory
};

}  // namespace railfix
