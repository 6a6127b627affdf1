#pragma once
// The values of the engine's options, read the same way on both command
// lines that take them: the classic one (cli/engine_options.h) and the batch
// modes' (modes/batch/batch_command_line.h). Each command line words its own
// message for a value refused, and finds the option its own way.
//   --jobs=N              threads, N from 1 to kMaxJobs
//   ---piece-size=N       for tests only: where a large netlist is cut, N
//                         bytes from 1 up
//   ---parallel-above=N   for tests only: inputs of more than N bytes take
//                         the parallel path
// A number is decimal digits and nothing else: no sign, no blank, no unit.
//
// The engine holds the settings, not their spelling on a command line; the
// classic command line (cli/) stands above the modes and cannot be seen
// from them, so the reading shared by the two lives here.

#include <cstddef>
#include <optional>
#include <string_view>

namespace railfix {

// The hidden test options, up to and with the "=" that their value follows.
inline constexpr std::string_view kPieceSizeOption = "---piece-size=";
inline constexpr std::string_view kParallelAboveOption = "---parallel-above=";

// The value of each option given as text, or none when text is not one.
std::optional<unsigned> jobsValue(std::string_view text);
std::optional<std::size_t> pieceSizeValue(std::string_view text);
std::optional<std::size_t> parallelAboveValue(std::string_view text);

}  // namespace railfix
