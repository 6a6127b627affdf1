#pragma once
// The exit statuses of every mode.

namespace railfix {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the input or output failed, or the netlist could not be converted
constexpr int kExitUsage = 2;    // the command line was wrong
// --check and --diff, as cmp and diff tell them apart: 0 nothing to do, 1
// changes or something for a person, 2 trouble (a file that could not be
// read or converted, a diff or report that could not be written whole).
constexpr int kExitChanges = 1;
constexpr int kExitTrouble = 2;

}  // namespace railfix
