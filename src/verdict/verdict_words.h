#pragma once
// The words of a verdict, written once for every front end: the report
// line of a file (its class, the kind where it was decided, what the mode
// did or, checked, would do, and what is left to do by hand), its
// diagnostics as FILE:LINE: lines, and the reasons a verdict gives. The
// batch report prints them; the web page shows them as they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_settings.h"
#include "findings/conversion_tally.h"
#include "verdict/file_result.h"
#include "verdict/netlist_input.h"
#include "verdict/verdict.h"

namespace railfix {

// The report line of one file and its diagnostics, each line ending in a
// line feed. libraryOption: -l was given, for a file whose kind was never
// decided.
std::string reportFile(std::string_view name, const FileResult& result, VerdictMode mode, bool libraryOption);

// The line of a file a walk leaves out as no netlist: "d/x.cir: left out:
// not a netlist: a NUL byte on line 3", with its line feed.
std::string leftOutLine(std::string_view name, const FileResult& result);

// The diagnostics as a report lists them: a run of the same text on one
// line once, with its count ("<Expecting \"=\"> (10 times)").
std::vector<DiagnosticLine> foldedDiagnostics(const std::vector<DiagnosticLine>& diagnostics);

// Why a conversion stopped, or empty when it went through.
std::string conversionFailure(const StreamResult& stream, NetlistInput& input);

// "primitive U1 on line 12 is converted, primitive U2 on line 14 is not".
std::string partlyConvertedRefusal(const ConversionTally& tally);

// "it has 3 hard links, and its other names would keep the old bytes".
std::string hardLinksRefusal(std::uint64_t links);

// "its other hard link keeps the old bytes", or the count of them.
std::string otherLinksNote(std::uint64_t others);

// A backup name that was a second name of the file itself.
std::string backupWasTheFileNote(const std::string& backupName);

// Why a file keeps the kind its name says against its content: "nothing
// is left to convert as a library".
std::string nothingLeftReason(NetlistKind kind);

// The one question before every netlist of a folder and its subfolders is
// converted in place, each old file kept under its backup's name.
std::string folderQuestion(std::string_view folder, std::string_view backupSuffix);

// "3 more markers", for the markers of a file not listed.
std::string moreMarkersText(long count);

}  // namespace railfix
