// The values of --jobs and the hidden piece options, read once for both
// command lines: a number is decimal digits alone, whole, within its range.

#include "modes/engine_option_values.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace railfix {
namespace {

TEST(EngineOptionValues, TakeWholeDecimalNumbersWithinTheirRanges) {
  const std::optional<unsigned> noJobs;
  const std::optional<std::size_t> noSize;
  const std::string largest = std::to_string(SIZE_MAX);
  std::string pastLargest = largest;  // SIZE_MAX ends in 5 (2^32 - 1, 2^64 - 1)
  ++pastLargest.back();
  struct Case {
    std::string text;
    std::optional<unsigned> jobs;
    std::optional<std::size_t> pieceSize;
    std::optional<std::size_t> parallelAbove;
  } cases[] = {
      {"1", 1u, 1u, 1u},
      {"1024", 1024u, 1024u, 1024u},
      {"0", noJobs, noSize, 0u},  // no threads, no piece; every input above 0 bytes
      {"1025", noJobs, 1025u, 1025u},
      {"007", 7u, 7u, 7u},
      {largest, noJobs, SIZE_MAX, SIZE_MAX},
      {pastLargest, noJobs, noSize, noSize},
      {"99999999999999999999999", noJobs, noSize, noSize},
      {"", noJobs, noSize, noSize},
      {"-1", noJobs, noSize, noSize},
      {"+1", noJobs, noSize, noSize},
      {" 1", noJobs, noSize, noSize},
      {"1 ", noJobs, noSize, noSize},
      {"3x", noJobs, noSize, noSize},
      {"4k", noJobs, noSize, noSize},
      {"four", noJobs, noSize, noSize},
      {"0x10", noJobs, noSize, noSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(jobsValue(c.text), c.jobs);
    EXPECT_EQ(pieceSizeValue(c.text), c.pieceSize);
    EXPECT_EQ(parallelAboveValue(c.text), c.parallelAbove);
  }
}

}  // namespace
}  // namespace railfix
