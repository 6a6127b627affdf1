// The markers standing in a netlist, found with their lines whatever the
// chunks the bytes come in.

#include "findings/marker_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace railfix {
namespace {

// Feeds the bytes in pieces of chunk bytes, the last one shorter where they do not divide evenly,
// then copies out line and text so that the result outlives the scan. A chunk of 0 would never
// advance. count, when given, gets the number of all markers, which can exceed the kept ones
// returned.
std::vector<std::pair<long, std::string>> scanned(const std::string& bytes, std::size_t chunk,
                                                  std::size_t kept = kListedMarkers, long* count = nullptr) {
  MarkerScan scan(kept);
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    scan.feed(std::string_view(bytes).substr(at, chunk));
  scan.finish();
  if (count != nullptr) *count = scan.count();
  std::vector<std::pair<long, std::string>> found;
  for (const MarkerScan::Found& f : scan.first()) found.emplace_back(f.line, std::string(f.marker));
  return found;
}

TEST(MarkerScan, FindsEachMarkerWithItsLineInChunksOfEverySize) {
  const std::string netlist =
      "Title\n"
      "U1 BUF A B <Expecting \"=\"> IO_STD\n"  // 2
      "+ <Expecting \"=\"\n"                   // 3: the form without its >
      "* Expecting \"=\" alone is no marker, nor [Expecting \":\"]\n"
      ".subckt S A\n+ (Expecting \":\")(Expecting \"=\")\n"  // 6: two
      "X1 A S <Expecting \":\">";                            // 7, at the very end
  const std::vector<std::pair<long, std::string>> expected = {
      {2, "<Expecting \"=\">"}, {3, "<Expecting \"=\""},  {6, "(Expecting \":\")"},
      {6, "(Expecting \"=\")"}, {7, "<Expecting \":\">"},
  };
  for (std::size_t chunk = 1; chunk <= netlist.size(); ++chunk) {
    EXPECT_EQ(scanned(netlist, chunk), expected) << "chunks of " << chunk;
  }
}

TEST(MarkerScan, KeepsTheFirstAndCountsAll) {
  std::string netlist = "T\n";
  for (int i = 0; i < 30; ++i) netlist += "U1 BUF <Expecting \"=\">\n";
  long count = 0;
  const auto found = scanned(netlist, 7, 20, &count);
  EXPECT_EQ(count, 30);
  ASSERT_EQ(found.size(), 20u);
  EXPECT_EQ(found.front().first, 2);
  EXPECT_EQ(found.back().first, 21);
}

}  // namespace
}  // namespace railfix
