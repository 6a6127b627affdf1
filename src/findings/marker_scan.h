#pragma once
// The markers of unexpected syntax that stand in a netlist as it is: a file
// converted before keeps every marker its conversion wrote (<Expecting "=">
// and the like) until a person mends the line, and the simulator rejects
// the file until then. The scan reads the bytes in chunks of any size, in
// order, and finds each of the converters' marker texts with the line it
// stands on; a marker cut by a chunk boundary is found all the same.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace railfix {

// At most this many markers of one file are listed in a report; the rest
// are counted ("FILE: 3 more markers").
inline constexpr std::size_t kListedMarkers = 20;

class MarkerScan {
 public:
  struct Found {
    long line;
    std::string_view marker;  // one of the converters' literal texts
  };

  explicit MarkerScan(std::size_t kept = kListedMarkers) : kept_(kept) {}

  void feed(std::string_view chunk);
  // After the last chunk.
  void finish();

  long count() const { return count_; }
  const std::vector<Found>& first() const { return first_; }

 private:
  // Scans buffer_, whose first done bytes the scan before saw too; final:
  // no more bytes come.
  void scan(std::size_t done, bool final);

  std::size_t kept_;
  long count_ = 0;
  std::vector<Found> first_;
  std::string buffer_;   // the last bytes seen, then the new chunk
  long bufferLine_ = 1;  // the line buffer_ starts on
};

}  // namespace railfix
