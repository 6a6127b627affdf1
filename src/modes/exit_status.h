#pragma once
// The exit statuses of every mode.

namespace railfix {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the input or output failed, or the netlist could not be converted
constexpr int kExitUsage = 2;    // the command line was wrong

}  // namespace railfix
